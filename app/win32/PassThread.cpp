/*
 * Runs a pass or an undo on its own thread and brings its log lines to the window's thread. Run
 * feeds the batches to Hand, which adds them to waiting_ under mutex_ and posts the window a
 * message; Take empties that buffer on the window's thread, after which the next Hand posts again.
 */
#include "app/win32/PassThread.h"

#include <utility>

namespace tarnwick {

PassThread::PassThread(PassSettings settings, bool undo, HWND window, UINT message,
                       std::chrono::milliseconds interval, FolderObserver observer)
    : settings_(std::move(settings)),
      undo_(undo),
      window_(window),
      message_(message),
      interval_(interval),
      observer_(std::move(observer)),
      thread_([this] { Run(); }) {}

PassThread::~PassThread() {
    Join();
}

void PassThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PassThread::Run() {
    const RunEnd* ended = nullptr;
    LogBatcher batches(
        interval_, [&](LogBatch& batch) { Hand(batch, ended); }, observer_);
    const RunEnd end = RunForWindow(settings_, undo_, batches);
    // Hand learns of the end only through this pointer, so it is set before Flush hands over the
    // last batch.
    ended = &end;
    batches.Flush();
}

void PassThread::Hand(LogBatch& gathered, const RunEnd* end) {
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.Append(std::move(gathered));
        if (end != nullptr) {
            waiting_.finished = true;
            waiting_.failure = end->failure;
            waiting_.undoable = end->undoable;
        }
        // Three calls before one Take post a single message, and that Take gets all three batches.
        post = !posted_;
        posted_ = true;
    }
    // A window that is gone takes no message; the one that owns this thread joins it first.
    if (post) {
        ::PostMessageA(window_, message_, 0, 0);
    }
}

PassThread::Batch PassThread::Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Batch taken = std::move(waiting_);
    waiting_ = Batch();
    waiting_.TakeCounts(taken);
    posted_ = false;
    return taken;
}

}  // namespace tarnwick
