#pragma once

#include <windows.h>

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/LogBatcher.h"
#include "app/WindowRun.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

// One recovery pass, or one undo of the last pass, on a thread of its own. Its log lines gather
// in a buffer that the window's thread takes from; whenever the buffer gets something new to
// take, at most once per `interval` while the run goes on and once at its end, the window is
// posted a message. The window is never touched otherwise.
class PassThread {
public:
    // What the pass has added to the log since the last take, and how far it has come.
    struct Batch : LogBatch {
        bool finished = false;       // the pass has ended; nothing comes after this batch
        std::exception_ptr failure;  // the exception that ended the pass, when one did
        bool undoable = false;       // when finished: the storage has a pass to undo
    };

    // Told on the pass's thread after each game folder's batch decision, with the folders done;
    // tests hold the pass there.
    using FolderObserver = LogBatcher::Observer;

    // Starts the pass or, with `undo`, the undo of the newest pass over settings.RootPath (RunUndo;
    // its batches count no folders). `settings.StopRequested` must outlive the thread; `window`
    // gets `message` (no parameters) when a batch waits. Raises std::system_error when no thread
    // can be started.
    PassThread(PassSettings settings, bool undo, HWND window, UINT message,
               std::chrono::milliseconds interval, FolderObserver observer);
    // Waits for the pass to end.
    ~PassThread();
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    // On the window's thread: everything that has come since the last take.
    Batch Take();

    // Waits for the pass's thread to end; call once a finished batch has been taken.
    void Join();

private:
    void Run();
    // Adds what the pass's thread has gathered to the buffer and tells the window if the buffer
    // had nothing waiting.
    void Hand(LogBatch& gathered, const RunEnd* end);

    PassSettings settings_;
    bool undo_;
    HWND window_;
    UINT message_;
    std::chrono::milliseconds interval_;
    FolderObserver observer_;
    std::mutex mutex_;
    Batch waiting_;        // guarded by mutex_
    bool posted_ = false;  // guarded by mutex_: a message is on its way for waiting_
    std::thread thread_;   // last, so that it starts with everything else in place
};

}  // namespace tarnwick
