/*
 * Runs the pass or undo, turning its log lines into BatchReady signals through a LogBatcher, and
 * reports the outcome in Finished.
 */
#include "app/qt/PassWorker.h"

#include <utility>

#include "app/WindowRun.h"

namespace tarnwick {

PassWorker* PassWorker::Undo(AnsiString rootPath, std::chrono::milliseconds interval,
                             FolderObserver observer) {
    // Only the root path is set; the other settings keep their defaults.
    PassSettings settings;
    settings.RootPath = std::move(rootPath);
    auto* worker = new PassWorker(std::move(settings), interval, std::move(observer));
    worker->undo_ = true;
    return worker;
}

PassWorker::PassWorker(PassSettings settings, std::chrono::milliseconds interval,
                       FolderObserver observer)
    : settings_(std::move(settings)), interval_(interval), observer_(std::move(observer)) {}

void PassWorker::Run() {
    // Without a lock set, this stays empty and owns_lock is false below.
    std::unique_lock<std::mutex> running;
    if (runLock_ != nullptr) {
        running = std::unique_lock<std::mutex>(*runLock_);
    }
    LogBatcher batches(
        interval_, [this](LogBatch& batch) { emit BatchReady(batch); }, observer_);
    const RunEnd end = RunForWindow(settings_, undo_, batches);
    // Sends what the batcher still holds, so that no BatchReady follows Finished.
    batches.Flush();
    // The window may take the lock once Finished has reached it.
    if (running.owns_lock()) {
        running.unlock();
    }
    emit Finished(end.failure, end.undoable);
}

}  // namespace tarnwick
