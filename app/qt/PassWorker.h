#pragma once

#include <QMetaType>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/LogBatcher.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

// Runs one recovery pass, or one undo of the last pass, on the thread it lives on and hands its
// log lines over in batches: the first folder's at once, then at most one per `interval` while
// it runs, and the rest when it ends. Meant for a QThread of its own, started through Run.
class PassWorker : public QObject {
    Q_OBJECT

public:
    // Told on the worker's thread after each game folder's batch decision, or each file of an
    // undo, with the folders (files) done; tests hold the run there.
    using FolderObserver = LogBatcher::Observer;

    // A recovery pass; `settings.StopRequested` must outlive the pass.
    PassWorker(PassSettings settings, std::chrono::milliseconds interval, FolderObserver observer);
    // The undo of the newest pass over `rootPath` not undone yet (RunUndo). Its batches count no
    // folders.
    static PassWorker* Undo(AnsiString rootPath, std::chrono::milliseconds interval,
                            FolderObserver observer);

    // The run: BatchReady as it goes, then Finished once, with the exception that ended it
    // (null when it ended normally or was stopped) and whether the storage then has a pass to
    // undo, read here on the run's thread, for the window's thread never reads a journal (when
    // a storage is taken, at the start and after a choice, UndoQuestion asks on a thread of its
    // own). Every batch comes before Finished. With a lock set (SetRunLock), the run holds it
    // from its start to just before Finished.
    void Run();

    // A lock that the run holds while it may read the window's stop flag, so that the window,
    // which takes it after the thread has ended, is seen to come after every such read: Qt's
    // own wait for a thread is made of locks that a thread checker cannot see. Set before Run.
    void SetRunLock(std::mutex* runLock) { runLock_ = runLock; }

signals:
    void BatchReady(const tarnwick::LogBatch& batch);
    void Finished(std::exception_ptr failure, bool undoable);

private:
    PassSettings settings_;
    bool undo_ = false;  // an undo over settings_.RootPath in place of a pass
    std::chrono::milliseconds interval_;
    FolderObserver observer_;
    std::mutex* runLock_ = nullptr;
};

}  // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::LogBatch)
Q_DECLARE_METATYPE(std::exception_ptr)
