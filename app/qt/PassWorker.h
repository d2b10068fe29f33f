#pragma once

#include <QMetaType>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "recovery/RecoveryPass.h"

namespace tarnwick {

// What a running pass has added to the log since the last batch, and how far it has come.
struct PassBatch {
    std::string extendLast;          // appended to the log's last line before the new lines
    std::vector<std::string> lines;  // new lines, in their order
    int foldersDone = 0;
    int folders = 0;  // game folders in the storage's listing
};

// Runs one recovery pass on the thread it lives on and hands its log lines over in batches, at
// most one per `interval` while the pass runs, and the rest when it ends. Meant for a QThread
// of its own, started through Run.
class PassWorker : public QObject {
    Q_OBJECT

public:
    // Told on the pass's thread after each game folder's batch decision, with the folders done;
    // tests hold the pass there.
    using FolderObserver = std::function<void(int foldersDone)>;

    // `settings.StopRequested` must outlive the pass.
    PassWorker(PassSettings settings, std::chrono::milliseconds interval, FolderObserver observer);

    // The pass: BatchReady as it goes, then Finished once, with the exception that ended the
    // pass (null when it ended normally or was stopped). Every batch comes before Finished.
    void Run();

signals:
    void BatchReady(const tarnwick::PassBatch& batch);
    void Finished(std::exception_ptr failure);

private:
    PassSettings settings_;
    std::chrono::milliseconds interval_;
    FolderObserver observer_;
};

}  // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::PassBatch)
Q_DECLARE_METATYPE(std::exception_ptr)
