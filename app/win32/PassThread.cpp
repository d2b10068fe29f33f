#include "app/win32/PassThread.h"

#include <utility>

#include "platform/ThreadPriority.h"

namespace tarnwick {

PassThread::PassThread(PassSettings settings, HWND window, UINT message,
                       std::chrono::milliseconds interval, FolderObserver observer)
    : settings_(std::move(settings)),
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
    // The pass gives way to the window's thread, so that the window answers at once however
    // busy the pass keeps the processors.
    LowerThreadPriority();
    bool finished = false;
    std::exception_ptr failure;
    LogBatcher batches(
        interval_, [&](LogBatch& batch) { Hand(batch, finished, failure); }, observer_);
    try {
        RunRecoveryPass(settings_, batches);
    } catch (...) {
        // The exception is the window's to show, on its own thread, after the lines before it.
        failure = std::current_exception();
    }
    finished = true;
    batches.Flush();
}

void PassThread::Hand(LogBatch& gathered, bool finished, std::exception_ptr failure) {
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.Append(std::move(gathered));
        waiting_.finished = finished;
        waiting_.failure = failure;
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
    waiting_.foldersDone = taken.foldersDone;
    waiting_.folders = taken.folders;
    posted_ = false;
    return taken;
}

}  // namespace tarnwick
