#include "app/qt/PassWorker.h"

#include <utility>

#include "platform/ThreadPriority.h"
#include "recovery/Undo.h"

namespace tarnwick {

PassWorker* PassWorker::Undo(AnsiString rootPath, std::chrono::milliseconds interval,
                             FolderObserver observer) {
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
    // The pass and the threads it reads ahead with give way to the window's thread, so that the
    // window answers at once however busy the pass keeps the processors.
    LowerThreadPriority();
    LogBatcher batches(
        interval_, [this](LogBatch& batch) { emit BatchReady(batch); }, observer_);
    std::exception_ptr failure;
    // A pass that changed files has just journaled one to undo; else the journals tell.
    bool changed = false;
    try {
        if (undo_) {
            RunUndo(settings_.RootPath, batches);
        } else {
            const PassSummary summary = RunRecoveryPass(settings_, batches);
            changed = summary.counts[static_cast<std::size_t>(Outcome::Changed)] > 0 &&
                      settings_.KeepJournal;
        }
    } catch (...) {
        // Qt cannot carry an exception across threads: it goes to the window with the end.
        failure = std::current_exception();
    }
    batches.Flush();
    bool undoable = true;
    try {
        undoable = changed || HasPassToUndo(settings_.RootPath);
    } catch (...) {
        // A journal folder that cannot be read leaves Undo enabled; the undo says what is wrong.
    }
    emit Finished(failure, undoable);
}

}  // namespace tarnwick
