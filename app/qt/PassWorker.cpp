#include "app/qt/PassWorker.h"

#include <utility>

#include "platform/ThreadPriority.h"
#include "recovery/ActivityLog.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/Undo.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

namespace {

// The log of the pass's thread: it gathers what the pass writes into the batch in hand.
class BatchLog : public ActivityLog {
public:
    PassBatch batch;

    // The pass never empties the window's log.
    void Clear() override {}
    void Add(const AnsiString& line) override { batch.lines.push_back(line); }
    void ExtendLast(const AnsiString& text) override {
        if (batch.lines.empty()) {
            batch.extendLast += text;
        } else {
            batch.lines.back() += text;
        }
    }
};

// Renders the outcomes into the batch and sends it on when it is due.
class BatchingSink : public OutcomeSink {
public:
    BatchingSink(PassWorker& worker, std::chrono::milliseconds interval,
                 const PassWorker::FolderObserver& observer)
        : worker_(worker), interval_(interval), observer_(observer), render_(log_) {}

    void PassStarted(const PassStart& start) override {
        render_.PassStarted(start);
        log_.batch.folders = start.folders;
        // The progress bar learns the number of folders at once.
        Send();
    }

    void FolderDone(const FolderOutcome& outcome) override {
        render_.FolderDone(outcome);
        ++log_.batch.foldersDone;
        // The first lines show at once, without waiting out the interval that the listing
        // of the storage has mostly taken.
        if (log_.batch.foldersDone == 1 || std::chrono::steady_clock::now() - sent_ >= interval_) {
            Send();
        }
        if (observer_) {
            observer_(log_.batch.foldersDone);
        }
    }

    void PassEnded(const PassSummary& summary) override { render_.PassEnded(summary); }

    // An undo's lines go to the same batches; a file done counts as a folder does in a pass.
    ActivityLog& Log() { return log_; }
    void StepDone(int done) {
        if (std::chrono::steady_clock::now() - sent_ >= interval_) {
            Send();
        }
        if (observer_) {
            observer_(done);
        }
    }

    void Send() {
        emit worker_.BatchReady(log_.batch);
        log_.batch.extendLast.clear();
        log_.batch.lines.clear();
        sent_ = std::chrono::steady_clock::now();
    }

private:
    PassWorker& worker_;
    std::chrono::milliseconds interval_;
    const PassWorker::FolderObserver& observer_;
    BatchLog log_;
    ActivityLogSink render_;
    std::chrono::steady_clock::time_point sent_ = std::chrono::steady_clock::now();
};

// Renders an undo's findings into the batches of a BatchingSink.
class BatchingUndoSink : public UndoSink {
public:
    explicit BatchingUndoSink(BatchingSink& batches) : batches_(batches), render_(batches.Log()) {}

    void UndoStarted(const JournalFile& pass) override { render_.UndoStarted(pass); }
    void JournalNoted(JournalNote note, const AnsiString& journal, int line,
                      const AnsiString& problem) override {
        render_.JournalNoted(note, journal, line, problem);
    }
    void FileDone(UndoOutcome outcome, const AnsiString& path) override {
        render_.FileDone(outcome, path);
        batches_.StepDone(++filesDone_);
    }
    void UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) override {
        render_.UndoEnded(result, found, mode);
    }

private:
    BatchingSink& batches_;
    UndoLogSink render_;
    int filesDone_ = 0;
};

}  // namespace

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
    BatchingSink sink(*this, interval_, observer_);
    std::exception_ptr failure;
    try {
        if (undo_) {
            BatchingUndoSink undoSink(sink);
            RunUndo(settings_.RootPath, undoSink);
        } else {
            RunRecoveryPass(settings_, sink);
        }
    } catch (...) {
        // Qt cannot carry an exception across threads: it goes to the window with the end.
        failure = std::current_exception();
    }
    sink.Send();
    bool undoable = true;
    try {
        undoable = HasPassToUndo(settings_.RootPath);
    } catch (...) {
        // A journal folder that cannot be read leaves Undo enabled; the undo says what is wrong.
    }
    emit Finished(failure, undoable);
}

}  // namespace tarnwick
