#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/KindedLog.h"
#include "app/RunOverview.h"
#include "recovery/ActivityLog.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/OutcomeSink.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

// What a running pass has added to a window's log since the last batch, and how far it has come.
struct LogBatch {
    std::string extendLast;          // appended to the log's last line before the new lines
    std::vector<std::string> lines;  // new lines, in their order
    // The overview kind of each line of `lines`: an OverviewKind's number, or kNoOverviewKind
    // for a line of no folder or file (the run's start, its summary, a note on a journal).
    std::vector<std::uint8_t> kinds;
    // The folders, or an undo's files, of each kind so far in this run.
    OverviewCounts overview{};
    bool dryRun = false;  // the run is a check, which writes nothing
    int foldersDone = 0;
    int folders = 0;  // game folders in the storage's listing
    int filesDone = 0;
    int files = 0;         // the files that an undo takes up: those its pass's journal names
    bool counted = false;  // the run knows its total: a pass has listed, an undo found its pass
    bool stopped = false;  // the pass has ended on a stop

    // Adds the lines of `later`, a batch that came after this one, and takes over its counts.
    void Append(LogBatch&& later);
    // The counts alone, without the lines.
    void TakeCounts(const LogBatch& later);
    // Adds the batch's lines to `log`, the window's log, after those of the batches before it;
    // a KindedLog gets each line's kind along.
    void AddTo(ActivityLog& log) const;
    void AddTo(KindedLog& log) const;
};

// Renders a pass's outcomes, or an undo's findings, as the log's lines into batches for a
// window, on the thread that runs the pass. A batch is handed over at the pass's start (so that
// a progress bar learns the number of folders), with the first folder's lines (so that they show
// at once), then at most once per `interval`, and with whatever is left by Flush at the end.
class LogBatcher : public OutcomeSink, public UndoSink {
public:
    // Gets each batch due; the batcher empties its lines afterwards.
    using Hand = std::function<void(LogBatch& batch)>;
    // Told after each game folder's, or undo file's, batch decision with the number done; tests
    // hold the run there.
    using Observer = std::function<void(int done)>;

    LogBatcher(std::chrono::milliseconds interval, Hand hand, Observer observer);

    void PassStarted(const PassStart& start) override;
    void FolderDone(const FolderOutcome& outcome) override;
    void PassEnded(const PassSummary& summary) override;

    // An undo's lines go to the same batches; its files count as a pass's folders do, in
    // filesDone of files (the journal's entries; at the end, the files it took up).
    void UndoStarted(const JournalFile& pass) override;
    void JournalNoted(JournalNote note, const AnsiString& journal, int line,
                      const AnsiString& problem) override;
    void FileDone(UndoOutcome outcome, const AnsiString& path) override;
    void UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) override;

    // Hands over what has not been handed yet, also when that is nothing new.
    void Flush();

    // Adds a line of the run's own, such as who holds the storage, to the batch in hand.
    void AddLine(const AnsiString& line);

private:
    // The log of the run's thread: what the run writes goes into the batch in hand.
    class BatchLog : public ActivityLog {
    public:
        LogBatch batch;
        // The kind of the lines added now: that of the folder or file whose lines are written.
        std::uint8_t kind = kNoOverviewKind;

        // The run never empties the window's log.
        void Clear() override {}
        void Add(const AnsiString& line) override {
            batch.lines.push_back(line);
            batch.kinds.push_back(kind);
        }
        void ExtendLast(const AnsiString& text) override;
    };

    void Done(int done);

    std::chrono::milliseconds interval_;
    Hand hand_;
    Observer observer_;
    BatchLog log_;
    ActivityLogSink passLines_;
    UndoLogSink undoLines_;
    std::chrono::steady_clock::time_point handed_ = std::chrono::steady_clock::now();
};

}  // namespace tarnwick
