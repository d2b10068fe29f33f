/*
 * Collects the lines and counts of a running pass or undo into one batch and hands it on at
 * intervals. Each event goes to a sink that writes its lines into log_, whose batch also carries
 * the counts; Done or Flush then passes that batch to hand_. A receiver can join waiting batches
 * with Append and write them out with AddTo. Lines are emptied at each hand-over, while counts run
 * on through the whole run.
 */
#include "app/LogBatcher.h"

#include <utility>

namespace tarnwick {

// With "a" waiting here, a later batch that extends by "b" and adds "c" gives "ab" and "c".
// Without a line here, the line to extend is already in the log, so the text joins extendLast.
void LogBatch::Append(LogBatch&& later) {
    if (!later.extendLast.empty()) {
        if (lines.empty()) {
            extendLast += later.extendLast;
        } else {
            lines.back() += later.extendLast;
        }
    }
    for (std::string& line : later.lines) {
        lines.push_back(std::move(line));
    }
    kinds.insert(kinds.end(), later.kinds.begin(), later.kinds.end());
    TakeCounts(later);
}

// Counts are totals of the run so far, so the later ones replace these: 3 folders done, then 5,
// makes 5 and not 8.
void LogBatch::TakeCounts(const LogBatch& later) {
    foldersDone = later.foldersDone;
    folders = later.folders;
    filesDone = later.filesDone;
    files = later.files;
    counted = later.counted;
    stopped = later.stopped;
    overview = later.overview;
    dryRun = later.dryRun;
}

// The extension goes first; after the new lines it would land on the wrong one.
void LogBatch::AddTo(ActivityLog& log) const {
    if (!extendLast.empty()) {
        log.ExtendLast(extendLast);
    }
    for (const std::string& line : lines) {
        log.Add(line);
    }
}

void LogBatch::AddTo(KindedLog& log) const {
    if (!extendLast.empty()) {
        log.ExtendLast(extendLast);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        log.AddOfKind(lines[i], i < kinds.size() ? kinds[i] : kNoOverviewKind);
    }
}

void LogBatcher::BatchLog::ExtendLast(const AnsiString& text) {
    if (batch.lines.empty()) {
        batch.extendLast += text;
    } else {
        batch.lines.back() += text;
    }
}

LogBatcher::LogBatcher(std::chrono::milliseconds interval, Hand hand, Observer observer)
    : interval_(interval),
      hand_(std::move(hand)),
      observer_(std::move(observer)),
      passLines_(log_, StopWording::AfterFolders),
      undoLines_(log_) {}

void LogBatcher::PassStarted(const PassStart& start) {
    passLines_.PassStarted(start);
    log_.batch.dryRun = start.mode == RecoveryMode::DryRun;
    log_.batch.folders = start.folders;
    log_.batch.counted = true;
    // The progress bar learns the number of folders at once.
    Flush();
}

void LogBatcher::FolderDone(const FolderOutcome& outcome) {
    const OverviewKind kind = OverviewKindOf(outcome.kind);
    ++log_.batch.overview[static_cast<std::size_t>(kind)];
    // BatchLog::Add stamps this kind on every line the sink writes; it is reset afterwards so that
    // the run's own lines carry none.
    log_.kind = static_cast<std::uint8_t>(kind);
    passLines_.FolderDone(outcome);
    log_.kind = kNoOverviewKind;
    Done(++log_.batch.foldersDone);
}

void LogBatcher::PassEnded(const PassSummary& summary) {
    passLines_.PassEnded(summary);
    log_.batch.stopped = summary.end == PassEnd::Stopped;
}

void LogBatcher::UndoStarted(const JournalFile& pass) {
    undoLines_.UndoStarted(pass);
    // Each entry is a file to take up; a file that the journal names more than once counts
    // once, which the end puts right.
    log_.batch.files = static_cast<int>(pass.entryCount);
    log_.batch.counted = true;
    // The bar learns the number of files at once.
    Flush();
}

void LogBatcher::JournalNoted(JournalNote note, const AnsiString& journal, int line,
                              const AnsiString& problem) {
    undoLines_.JournalNoted(note, journal, line, problem);
}

void LogBatcher::FileDone(UndoOutcome outcome, const AnsiString& path) {
    const OverviewKind kind = OverviewKindOf(outcome);
    ++log_.batch.overview[static_cast<std::size_t>(kind)];
    log_.kind = static_cast<std::uint8_t>(kind);
    undoLines_.FileDone(outcome, path);
    log_.kind = kNoOverviewKind;
    Done(++log_.batch.filesDone);
}

void LogBatcher::UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) {
    undoLines_.UndoEnded(result, found, mode);
    // UndoStarted is not told the mode, so it enters the batch only here.
    log_.batch.dryRun = mode == RecoveryMode::DryRun;
    // At its end the undo has taken up every file of its pass.
    if (log_.batch.counted) {
        // A journal of 5 entries that names one file twice ends at 4 of 4 instead of 4 of 5.
        log_.batch.files = log_.batch.filesDone;
    }
}

void LogBatcher::Flush() {
    hand_(log_.batch);
    // The receiver may have moved the lines out, so clearing brings them back to a known empty
    // state; the counts stay.
    log_.batch.extendLast.clear();
    log_.batch.lines.clear();
    log_.batch.kinds.clear();
    handed_ = std::chrono::steady_clock::now();
}

// No timer runs: with an interval of 100 ms, folders done 40 and 90 ms after the last hand-over
// wait, and one done at 120 ms takes them along.
void LogBatcher::Done(int done) {
    // The first lines show at once, without waiting out the interval that listing the storage
    // has mostly taken.
    if (done == 1 || std::chrono::steady_clock::now() - handed_ >= interval_) {
        Flush();
    }
    if (observer_) {
        observer_(done);
    }
}

void LogBatcher::AddLine(const AnsiString& line) {
    log_.Add(line);
}

}  // namespace tarnwick
