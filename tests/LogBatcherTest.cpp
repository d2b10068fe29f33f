#include "app/LogBatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RecordingLog.h"

namespace tarnwick {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

FolderOutcome Ok(const std::string& folder) {
    FolderOutcome outcome;
    outcome.folder = folder;
    outcome.desktopEntry = folder + "/" + folder + ".desktop";
    outcome.kind = Outcome::Ok;
    outcome.execBefore = "runner " + folder + "/a.7z";
    return outcome;
}

// Each batch as it was handed over, and each observer call.
struct Handed {
    std::vector<LogBatch> batches;
    std::vector<int> observed;

    LogBatcher Batcher(milliseconds interval) {
        return LogBatcher(
            interval, [this](LogBatch& batch) { batches.push_back(batch); },
            [this](int done) { observed.push_back(done); });
    }
};

// Within one long interval: a batch for the start, one with the first folder, and the rest
// only when flushed; the lines of all batches together are the log's lines in order.
TEST(LogBatcherTest, HandsTheStartAndTheFirstFolderAtOnceAndTheRestWhenDue) {
    Handed handed;
    LogBatcher batcher = handed.Batcher(hours(1));
    batcher.PassStarted(PassStart{"/games/", "*.7z", RecoveryMode::Repair, false, 3});
    ASSERT_EQ(handed.batches.size(), 1u);
    EXPECT_EQ(handed.batches[0].folders, 3);
    EXPECT_EQ(handed.batches[0].foldersDone, 0);

    for (const char* folder : {"Alpha", "Beta", "Gamma"}) {
        batcher.FolderDone(Ok(folder));
    }
    ASSERT_EQ(handed.batches.size(), 2u);
    EXPECT_EQ(handed.batches[1].lines, (Lines{"Processing \"Alpha\"...OK"}));
    EXPECT_EQ(handed.batches[1].foldersDone, 1);
    EXPECT_EQ(handed.observed, (std::vector<int>{1, 2, 3}));

    PassSummary summary;
    summary.folders = summary.foldersDone = 3;
    batcher.PassEnded(summary);
    batcher.Flush();
    ASSERT_EQ(handed.batches.size(), 3u);
    EXPECT_EQ(handed.batches[2].foldersDone, 3);
    ASSERT_GE(handed.batches[2].lines.size(), 3u);
    EXPECT_EQ(handed.batches[2].lines[0], "Processing \"Beta\"...OK");
    EXPECT_EQ(handed.batches[2].lines[1], "Processing \"Gamma\"...OK");
}

// With no interval every folder is a batch of its own; an undo's files count in the observer
// but not as folders.
TEST(LogBatcherTest, HandsEachFolderWithoutAnIntervalAndCountsUndoFilesApart) {
    Handed handed;
    LogBatcher batcher = handed.Batcher(milliseconds(0));
    batcher.FolderDone(Ok("Alpha"));
    batcher.FolderDone(Ok("Beta"));
    ASSERT_EQ(handed.batches.size(), 2u);
    EXPECT_EQ(handed.batches[1].lines, (Lines{"Processing \"Beta\"...OK"}));

    batcher.FileDone(UndoOutcome::Restored, "Alpha/Alpha.desktop");
    ASSERT_EQ(handed.batches.size(), 3u);
    EXPECT_EQ(handed.batches[2].foldersDone, 2);
    EXPECT_EQ(handed.batches[2].lines.size(), 1u);
    EXPECT_EQ(handed.observed, (std::vector<int>{1, 2, 1}));
}

TEST(LogBatcherTest, AppendingABatchKeepsALineExtendedAcrossTheTwo) {
    LogBatch first;
    first.lines = {"Processing \"Alpha\"..."};
    LogBatch later;
    later.extendLast = "OK";
    later.lines = {"Processing \"Beta\"..."};
    later.foldersDone = 2;
    later.folders = 5;
    first.Append(std::move(later));
    EXPECT_EQ(first.lines, (Lines{"Processing \"Alpha\"...OK", "Processing \"Beta\"..."}));
    EXPECT_EQ(first.foldersDone, 2);
    EXPECT_EQ(first.folders, 5);

    LogBatch empty;
    LogBatch extension;
    extension.extendLast = "OK";
    empty.Append(std::move(extension));
    EXPECT_EQ(empty.extendLast, "OK");
    EXPECT_TRUE(empty.lines.empty());
}

// The batches' lines, added to a log in turn, are the lines of the run.
TEST(LogBatcherTest, BatchesAddedInTurnGiveTheLinesOfTheRun) {
    Handed handed;
    LogBatcher batcher = handed.Batcher(hours(1));
    batcher.FolderDone(Ok("Alpha"));
    FolderOutcome beta = Ok("Beta");
    beta.kind = Outcome::NoDesktopEntry;
    batcher.FolderDone(beta);
    batcher.FolderDone(Ok("Gamma"));
    batcher.Flush();
    ASSERT_EQ(handed.batches.size(), 2u);

    RecordingLog log;
    log.Add("Press \"Recover\" button to recover with this settings");
    for (const LogBatch& batch : handed.batches) {
        batch.AddTo(log);
    }
    EXPECT_EQ(log.lines, (Lines{"Press \"Recover\" button to recover with this settings",
                                "Processing \"Alpha\"...OK", "Processing \"Beta\"...",
                                "  desktop entry not found: \"Beta/Beta.desktop\"",
                                "Processing \"Gamma\"...OK"}));

    // A batch that begins with the end of the log's last line extends it.
    LogBatch ending;
    ending.extendLast = " (end)";
    ending.AddTo(log);
    EXPECT_EQ(log.lines.back(), "Processing \"Gamma\"...OK (end)");
    EXPECT_EQ(log.lines.size(), 5u);
}

// A window's log that keeps each line's kind.
class KindRecordingLog : public KindedLog {
public:
    void Clear() override {
        lines.clear();
        kinds.clear();
    }
    void AddOfKind(const std::string& line, std::uint8_t kind) override {
        lines.push_back(line);
        kinds.push_back(kind);
    }
    void ExtendLast(const std::string& text) override { lines.back() += text; }

    // The lines that the overview shows for `kind`.
    Lines Shown(OverviewKind kind) const {
        Lines shown;
        for (int line : LinesOfKind(kinds, kind)) {
            shown.push_back(lines[static_cast<std::size_t>(line)]);
        }
        return shown;
    }

    Lines lines;
    std::vector<std::uint8_t> kinds;
};

FolderOutcome OfKind(const std::string& folder, Outcome kind) {
    FolderOutcome outcome = Ok(folder);
    outcome.kind = kind;
    outcome.path = folder + "/a.7z";
    if (kind == Outcome::WouldChange) {
        outcome.newPath = folder + "/b.7z";
    }
    return outcome;
}

// Batches that split a run anywhere give every line of a folder the folder's kind, and the
// run's own lines none; a filter then shows a kind's folders' lines exactly and in order, and
// the counts are those of the folders.
TEST(LogBatcherTest, EachLineCarriesTheKindOfItsFolderAcrossBatches) {
    for (const auto interval : {milliseconds(0), milliseconds(1000 * 3600)}) {
        Handed handed;
        LogBatcher batcher = handed.Batcher(interval);
        batcher.PassStarted(PassStart{"/games/", "*.7z", RecoveryMode::DryRun, false, 5});
        batcher.FolderDone(OfKind("Alpha", Outcome::NoArchive));
        batcher.FolderDone(OfKind("Beta", Outcome::Ok));
        batcher.FolderDone(OfKind("Gamma", Outcome::WouldChange));
        batcher.FolderDone(OfKind("Delta", Outcome::NoArchive));
        batcher.FolderDone(OfKind("Eps", Outcome::TooLarge));
        PassSummary summary;
        summary.folders = summary.foldersDone = 5;
        batcher.PassEnded(summary);
        batcher.Flush();

        KindRecordingLog log;
        log.Add("Press \"Recover\" button to recover with this settings");
        for (const LogBatch& batch : handed.batches) {
            batch.AddTo(log);
        }
        SCOPED_TRACE(interval.count());
        EXPECT_EQ(log.Shown(OverviewKind::NoArchive),
                  (Lines{"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/a.7z\"",
                         "  game archive not found", "Processing \"Delta\"...",
                         "Wrong path in Exec command: \"Delta/a.7z\"", "  game archive not found"}));
        EXPECT_EQ(log.Shown(OverviewKind::Ok), (Lines{"Processing \"Beta\"...OK"}));
        EXPECT_EQ(log.Shown(OverviewKind::Changed).size(), 3u);
        EXPECT_EQ(log.Shown(OverviewKind::LeftAlone).size(), 2u);
        EXPECT_EQ(log.kinds.front(), kNoOverviewKind);
        EXPECT_EQ(log.kinds.back(), kNoOverviewKind);

        const LogBatch& last = handed.batches.back();
        EXPECT_TRUE(last.dryRun);
        std::vector<std::string> entries;
        for (const OverviewEntry& entry : OverviewEntries(last.overview, last.dryRun)) {
            entries.push_back(entry.text);
        }
        EXPECT_EQ(entries, (Lines{"1 would change", "1 OK", "2 archive not found", "1 left alone"}));
    }
}

// An undo's files are counted by their own kinds, which come after a pass's.
TEST(LogBatcherTest, AnUndoCountsItsFilesByTheirOwnKinds) {
    Handed handed;
    LogBatcher batcher = handed.Batcher(milliseconds(0));
    batcher.FileDone(UndoOutcome::Restored, "Alpha/Alpha.desktop");
    batcher.FileDone(UndoOutcome::ChangedSince, "Beta/Beta.desktop");
    batcher.FileDone(UndoOutcome::Restored, "Gamma/Gamma.desktop");
    batcher.UndoEnded(UndoResult{2, 1, true}, true, RecoveryMode::Repair);
    batcher.Flush();
    std::vector<std::string> entries;
    const LogBatch& last = handed.batches.back();
    for (const OverviewEntry& entry : OverviewEntries(last.overview, last.dryRun)) {
        entries.push_back(entry.text);
    }
    EXPECT_EQ(entries, (Lines{"2 restored", "1 changed since"}));
    // Its entries are of files, a pass's of folders.
    EXPECT_EQ(OverviewEntries(last.overview, last.dryRun).front().tip,
              "Show only the lines of the files with: restored");
}

}  // namespace
}  // namespace tarnwick
