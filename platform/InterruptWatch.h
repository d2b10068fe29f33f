#pragma once

#include <atomic>

namespace tarnwick {

// While an InterruptWatch lives, an interrupt (SIGINT or SIGTERM, and SIGPIPE when the output is
// closed; on Windows Ctrl+C, Ctrl+Break or the console closing) no longer ends the process at
// once: it sets a flag that a recovery pass reads between game folders, and an undo between
// files, so that no write is cut short. Only one may live at a time.
// Destroying it restores what the process did before.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Set once an interrupt has come.
    const std::atomic<bool>& Requested() const;
    // The exit status that tells which interrupt came, as a shell reports a signal's end
    // (130 for SIGINT, 143 for SIGTERM, 141 for SIGPIPE); 0 before any came.
    int ExitStatus() const;
};

}  // namespace tarnwick
