#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "TempFolder.h"

namespace tarnwick {

// Holds a window's pass after each folder until the test lets it go on: Reached() tells the
// folders done so far. Open() lets every pass through, as the destruction of a window needs.
// Observer() is what a window's SetPassBatching takes.
class PassGate {
public:
    std::function<void(int done)> Observer() {
        return [this](int done) {
            reached_ = done;
            while (!open_) {
                int steps = steps_.load();
                if (steps > 0 && steps_.compare_exchange_weak(steps, steps - 1)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }
    int Reached() const { return reached_; }
    void Step() { ++steps_; }
    void Open() { open_ = true; }

private:
    std::atomic<int> steps_{0};
    std::atomic<int> reached_{0};
    std::atomic<bool> open_{false};
};

// Opens the gate when it goes, before the window that waits on it goes.
struct GateOpener {
    PassGate& gate;
    ~GateOpener() { gate.Open(); }
};

// A storage of `count` game folders, Game1 and on, none with its desktop entry file.
inline void MakeGameFolders(const TempFolder& storage, int count) {
    for (int i = 1; i <= count; ++i) {
        storage.MakeFolder("Game" + std::to_string(i));
    }
}

}  // namespace tarnwick
