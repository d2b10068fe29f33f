// Undo of a journaled pass. The passes here are made by the test itself, as the recovery pass
// makes them: each file's journal line first, then the file replaced.
#include "recovery/Undo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "JournalFiles.h"
#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalIndex.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/KeyFileText.h"
#include "recovery/UndoLines.h"
#include "text/Format.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;

// Fixed so that the tests can spell out what is derived from it: the heading "Undoing the pass of
// 2020-01-02T02:00:00.000000Z" and, with five minutes added, the 02:05 of a second pass.
const auto kFirst = std::chrono::sys_days{std::chrono::year{2020} / 1 / 2} + std::chrono::hours{2};

// A storage with CRLF lines and an action group, a byte order mark and bytes that are no UTF-8,
// and a file without a line end at its end.
const std::string kAlpha =
    "[Desktop Entry]\r\nName=Alpha\r\nExec = runner Alpha/old.7z --full\r\n\r\n"
    "[Desktop Action Disc]\r\nExec=runner Alpha/old.7z --disc\r\n";
// The byte 0xC4 opens a two-byte sequence in UTF-8, but "l" cannot continue it, so any step that
// took the text for UTF-8 and wrote it again would change the bytes. The escape ends before "l",
// which is no hex digit.
const std::string kBeta = "\xEF\xBB\xBF[Desktop Entry]\nExec=run \"Beta/\xC4lt.7z\"\n# note";
const std::string kGamma = "[Desktop Entry]\nExec=gamma Gamma/g.7z\n";

// The storage-relative path of `path`, written with "/".
std::string Rel(std::string path) {
    // Journal entries and log lines hold paths with the system's delimiter, while the literals in
    // these tests use "/". Expected texts go through here; the keys of Snapshot keep "/" and do
    // not.
    return ReplaceDelimiters(path, PathDelim);
}

// The order of the files here means nothing; the order in which FirstPass rewrites them does. The
// empty archive is never rewritten and only has to show up unchanged in each Snapshot.
void MakeStorage(const TempFolder& storage) {
    storage.Write("Alpha/Alpha.desktop", kAlpha);
    storage.Write("Alpha/new.7z", "");
    storage.Write("Beta/Beta.desktop", kBeta);
    storage.Write("Gamma/Gamma.desktop", kGamma);
}

// Every file below `root` with its content, the journal folder left out.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keyed by the path with "/" on every system. Two snapshots are equal only when the same
    // entries exist with the same bytes, so a leftover temporary file beside a launcher shows up
    // as well as a wrong byte.
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (relative == ".tarnwick") {
            // The loop's ++it still runs after the continue and would step into the folder.
            // Journals change with each undo, so with them in the map no snapshot after an undo
            // could equal the one before the pass.
            it.disable_recursion_pending();
            continue;
        }
        // The link test comes first because is_regular_file follows links and would take a link to
        // a file for the file. Folders land here too, so one that is added or removed makes a
        // difference.
        if (it->is_symlink() || !it->is_regular_file()) {
            files[relative] = "(not a file)";
            continue;
        }
        AnsiString content;
        ReadWholeFile(it->path().string(), content, kAnyFileSize);
        files[relative] = content;
    }
    return files;
}

// One file's rewrite as a pass makes it: `values` are (group, key, new value).
void Rewrite(JournalWriter& journal, const std::string& root, const std::string& path,
             const std::vector<std::vector<std::string>>& values) {
    // The ASSERT macros return from this function alone, which is why it must be void; the calling
    // test goes on after a failure here. All values are changed in memory first, so the file gets
    // one journal entry and one replacement however many values it has.
    AnsiString content;
    ASSERT_EQ(ReadWholeFile(root + Rel(path), content, kAnyFileSize), FileRead::Done) << path;
    // The description of the old content is taken now, before the loop changes `content`; the one
    // of the new content stays empty until every value is in.
    JournalEntry entry{Rel(path), {}, DescribeContent(content), {}};
    for (const auto& value : values) {
        // The text is searched again for each value, since the edit before it may have moved the
        // offsets: a first value that grows by five bytes pushes each later line five bytes on.
        const std::optional<KeyLine> line = KeyFileText(content).Find(value[0], value[1]);
        ASSERT_TRUE(line) << path << " " << value[0];
        // The old value is cut out by its offsets, valueEnd being one past its last byte. This has
        // to happen before the next statement, which overwrites it in `content`.
        entry.changes.push_back(ValueChange{
            value[0], value[1], content.substr(line->valueBegin, line->valueEnd - line->valueBegin),
            value[2]});
        content = ReplaceValues(content, {ValueEdit{*line, value[2]}});
    }
    entry.after = DescribeContent(content);
    // A crash between these two steps leaves an entry whose file still has its old bytes, which an
    // undo reports as already as before the pass. The other order could leave a changed file that
    // no journal knows of.
    journal.Record(entry);
    ASSERT_TRUE(ReplaceFileContent(root + Rel(path), content)) << path;
}

// The start time is left out: StorageJournal is given it as an argument of its own, and tests that
// encode a header by hand set it themselves. The mask comes back word for word in the lines of
// ListHistory.
JournalHeader PassHeader(const std::string& root) {
    JournalHeader header;
    header.root = root;
    header.mask = "*.7z";
    header.version = "0.1.0";
    return header;
}

// The first pass of the tests: all three files, Alpha in two groups.
void FirstPass(const TempFolder& storage, std::chrono::system_clock::time_point start = kFirst) {
    // The order of the rewrites gives the entries their numbers, Alpha 0, Beta 1 and Gamma 2, and
    // an undo takes them from the last to the first. Alpha's two values share one entry, so
    // history counts 3 changes and not 4. The journal object is gone when this returns, before any
    // undo starts.
    StorageJournal journal(storage.Path(), PassHeader(storage.Path()), start);
    Rewrite(journal, storage.Path(), "Alpha/Alpha.desktop",
            {{"Desktop Entry", "Exec", "runner Alpha/new.7z --full"},
             {"Desktop Action Disc", "Exec", "runner Alpha/new.7z --disc"}});
    // The new value is longer than the old one and holds bytes that no UTF-8 text can have, so the
    // journal must carry them unharmed for the undo to recognise the value it takes out.
    Rewrite(journal, storage.Path(), "Beta/Beta.desktop",
            {{"Desktop Entry", "Exec", "run \"Beta/\xFF\xFE.7z\" --longer than before"}});
    // A value shorter than the old one, so that the undo has to lengthen the file again.
    Rewrite(journal, storage.Path(), "Gamma/Gamma.desktop", {{"Desktop Entry", "Exec", "g"}});
}

// The two leading spaces belong to the line: lines about single files are indented below the
// heading.
std::string Restored(const std::string& path) {
    return "  restored: \"" + Rel(path) + "\"";
}

TEST(UndoTest, PassThenUndoGivesBackEveryByteAndMarksThePassUndone) {
    TempFolder storage;
    MakeStorage(storage);
    const auto original = Snapshot(storage.Path());
    FirstPass(storage);
    // Without this check a pass that changed nothing would let the comparison after the undo
    // succeed for no reason.
    ASSERT_NE(Snapshot(storage.Path()), original);

    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Undoing the pass of 2020-01-02T02:00:00.000000Z",
                             Restored("Gamma/Gamma.desktop"), Restored("Beta/Beta.desktop"),
                             Restored("Alpha/Alpha.desktop"), "3 file(s) restored"}));
    EXPECT_EQ(result.restored, 3);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(Snapshot(storage.Path()), original);

    // The undo kept its own journal, the other way round, and the pass is marked.
    const std::vector<AnsiString> names = JournalNames(storage.Path());
    // Names come oldest first: the pass of 2020 is names[0], and the undo, started at the time of
    // the test run, is names[1].
    ASSERT_EQ(names.size(), 2u);
    const JournalFile pass = ReadJournal(JournalFolder(storage.Path()), names[0]);
    const JournalFile undo = ReadJournal(JournalFolder(storage.Path()), names[1]);
    EXPECT_TRUE(pass.undone);
    EXPECT_EQ(undo.header.kind, JournalKind::Undo);
    EXPECT_EQ(undo.header.undoes, names[0]);
    ASSERT_EQ(undo.entries.size(), 3u);
    EXPECT_EQ(undo.entries[0].path, Rel("Gamma/Gamma.desktop"));
    // The undo began with the newest entry, so its entry 0 answers to entry 2 of the pass, with
    // the descriptions before and after swapped.
    EXPECT_EQ(undo.entries[0].before, pass.entries[2].after);
    EXPECT_EQ(undo.entries[0].after, pass.entries[2].before);

    // With its only pass marked, the storage has nothing left to undo. The journal of the undo
    // itself does not count as a pass, or this run would bring the changes back.
    RecordingLog again;
    EXPECT_FALSE(RunUndo(storage.Path(), again).failed);
    EXPECT_EQ(again.lines, std::vector<std::string>{"Nothing to undo"});
}

TEST(UndoTest, ADryRunReportsAndWritesNothing) {
    TempFolder storage;
    MakeStorage(storage);
    FirstPass(storage);
    const auto afterPass = Snapshot(storage.Path());
    // Snapshot leaves the journal folder out, so the names in it are compared apart. A mark adds
    // no name, which is why the test also reads the journal and looks at `undone`.
    const std::string journals = storage.Listing(".tarnwick/journal");

    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log, RecoveryMode::DryRun);
    EXPECT_EQ(log.lines.back(), "3 file(s) would be restored");
    EXPECT_EQ(log.lines[1], "  would be restored: \"" + Rel("Gamma/Gamma.desktop") + "\"");
    EXPECT_EQ(result.restored, 3);
    EXPECT_EQ(Snapshot(storage.Path()), afterPass);
    EXPECT_EQ(storage.Listing(".tarnwick/journal"), journals);
    EXPECT_FALSE(
        ReadJournal(JournalFolder(storage.Path()), JournalNames(storage.Path())[0]).undone);
}

TEST(UndoTest, AFileChangedSinceThePassIsLeftAsItIsAndTheUndoFails) {
    TempFolder storage;
    MakeStorage(storage);
    FirstPass(storage);
    // The edit leaves the line that the pass wrote as it was and adds another below it. The file
    // as a whole no longer matches the recorded content, and that is enough to keep the undo away
    // from it.
    const std::string edited = storage.Read("Beta/Beta.desktop") + "\nName=mine";
    storage.Write("Beta/Beta.desktop", edited);

    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log);
    // Beta lies between the two other files in the undo's order, so Alpha's line shows that a file
    // left alone does not end the run, though it makes the result a failure.
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{
            "Undoing the pass of 2020-01-02T02:00:00.000000Z", Restored("Gamma/Gamma.desktop"),
            "  changed since the pass, left as it is: \"" + Rel("Beta/Beta.desktop") + "\"",
            Restored("Alpha/Alpha.desktop"), "2 file(s) restored", "1 file(s) left as they are"}));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.leftAlone, 1);
    EXPECT_EQ(storage.Read("Beta/Beta.desktop"), edited);
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kAlpha);
}

TEST(UndoTest, TwoPassesAreUndoneOneAfterTheOther) {
    TempFolder storage;
    MakeStorage(storage);
    const auto original = Snapshot(storage.Path());
    FirstPass(storage);
    const auto afterFirst = Snapshot(storage.Path());
    {
        // Five minutes later makes this the newest pass, which the first undo has to pick. The
        // block ends the journal object before that undo runs.
        StorageJournal journal(storage.Path(), PassHeader(storage.Path()), kFirst + minutes{5});
        Rewrite(journal, storage.Path(), "Alpha/Alpha.desktop",
                {{"Desktop Entry", "Exec", "runner Alpha/third.7z"}});
    }

    RecordingLog second;
    EXPECT_EQ(RunUndo(storage.Path(), second).restored, 1);
    EXPECT_EQ(second.lines.front(), "Undoing the pass of 2020-01-02T02:05:00.000000Z");
    // Only Alpha goes back, from third.7z to new.7z: the state between the two passes, not the
    // original one.
    EXPECT_EQ(Snapshot(storage.Path()), afterFirst);

    RecordingLog first;
    EXPECT_EQ(RunUndo(storage.Path(), first).restored, 3);
    EXPECT_EQ(first.lines.front(), "Undoing the pass of 2020-01-02T02:00:00.000000Z");
    EXPECT_EQ(Snapshot(storage.Path()), original);

    RecordingLog history;
    EXPECT_TRUE(ListHistory(storage.Path(), history));
    // Two passes and two undos, oldest first. The undo of the 02:05 pass ran first and so stands
    // before the undo of the 02:00 pass.
    ASSERT_EQ(history.lines.size(), 4u);
    EXPECT_EQ(history.lines[0],
              "2020-01-02T02:00:00.000000Z  pass  mask \"*.7z\"  3 change(s)  undone");
    EXPECT_EQ(history.lines[1],
              "2020-01-02T02:05:00.000000Z  pass  mask \"*.7z\"  1 change(s)  undone");
    // An undo starts at the time of the test run, which the test cannot know. A start time such as
    // 2020-01-02T02:05:00.000000Z is 27 characters long, so the comparison begins right behind it.
    EXPECT_EQ(history.lines[2].substr(27),
              "  undo of the pass of 2020-01-02T02:05:00.000000Z  1 change(s)");
    EXPECT_EQ(history.lines[3].substr(27),
              "  undo of the pass of 2020-01-02T02:00:00.000000Z  3 change(s)");
}

TEST(UndoTest, AnUndoThatWasStoppedIsCompletedByTheNext) {
    TempFolder storage;
    MakeStorage(storage);
    const auto original = Snapshot(storage.Path());
    FirstPass(storage);
    // As a killed undo leaves it: the newest file is restored, the pass is not marked.
    storage.Write("Gamma/Gamma.desktop", kGamma);

    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log);
    // Gamma already has the content recorded as before the pass. It is told but not counted as
    // restored, which leaves 2 for Beta and Alpha, and it is no failure.
    EXPECT_EQ(log.lines[1], "  already as before the pass: \"" + Rel("Gamma/Gamma.desktop") + "\"");
    EXPECT_EQ(result.restored, 2);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(Snapshot(storage.Path()), original);
}

// Asks the undo to stop once it has told `after` files (at once for 0), as an interrupt that
// comes while the last of them is told.
class StoppingSink : public UndoLogSink {
public:
    // Construct it before the undo starts: the constructor also sets the flag, to true for 0 and
    // to false for any other number. The sink keeps only a reference, so the flag must outlive it.
    StoppingSink(ActivityLog& log, int after, std::atomic<bool>& stop)
        : UndoLogSink(log), after_(after), stop_(stop) {
        stop_.store(after_ == 0);
    }
    void FileDone(UndoOutcome outcome, const AnsiString& path) override {
        // The line is logged before the flag goes up, so the file that brings the stop is always
        // among those told.
        UndoLogSink::FileDone(outcome, path);
        // The counter goes up by one per file and meets `after_` once at most; for 0 it never
        // does, as the constructor has raised the flag already. It is a plain int, so calls must
        // come one at a time, also with several jobs.
        if (++told_ == after_) {
            stop_.store(true);
        }
    }

private:
    int told_ = 0;
    const int after_;
    std::atomic<bool>& stop_;
};

// A stop after a file that was left alone still tells it in the counts: the exit status of a
// stopped undo tells only the stop.
TEST(UndoTest, AStoppedUndoStillCountsTheFilesItLeftAlone) {
    TempFolder storage;
    MakeStorage(storage);
    FirstPass(storage);
    const std::string edited = storage.Read("Beta/Beta.desktop") + "\nName=mine";
    storage.Write("Beta/Beta.desktop", edited);

    std::atomic<bool> stop{false};
    RecordingLog log;
    // With 2 files told, Gamma is restored, Beta is left alone because of the edit, and the stop
    // comes before Alpha, for which no line is expected.
    StoppingSink sink(log, 2, stop);
    const UndoResult result =
        RunUndo(storage.Path(), sink, RecoveryMode::Repair, true, {}, 1, &stop);
    EXPECT_TRUE(result.stopped);
    // The line of the files left alone follows the stop line, and Alpha, never reached, is in
    // neither count.
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{
            "Undoing the pass of 2020-01-02T02:00:00.000000Z", Restored("Gamma/Gamma.desktop"),
            "  changed since the pass, left as it is: \"" + Rel("Beta/Beta.desktop") + "\"",
            "Stopped: 1 file(s) restored before the interrupt", "1 file(s) left as they are"}));
}

// A stop ends the undo after the file in hand, with one job or many: the files restored are the
// newest ones of the pass, each told and in the undo's own journal, the stop line ends its lines,
// and the pass is not marked, so that the next undo restores the rest and finds those as they
// were. A stop after the last file is a completed undo, and a stopped dry run writes nothing.
TEST(UndoTest, AStopEndsTheUndoAfterTheFileInHandAndTheNextUndoRestoresTheRest) {
    // Well above the 8 jobs of the parallel runs, so that plenty of files are still to come when
    // most of the stops arrive.
    constexpr int kGames = 40;
    const auto launcher = [](int i) {
        return Fill("G%d/G%d.desktop", {std::to_string(i), std::to_string(i)});
    };
    struct Case {
        int after;  // files told when the stop comes
        RecoveryMode mode;
    };
    // The stop comes before the first file, after the first, in the middle, with one file left,
    // and after the last one, where nothing remains to be stopped. The dry run covers a stop when
    // nothing is written.
    const Case cases[] = {{0, RecoveryMode::Repair},      {1, RecoveryMode::Repair},
                          {13, RecoveryMode::Repair},     {kGames - 1, RecoveryMode::Repair},
                          {kGames, RecoveryMode::Repair}, {5, RecoveryMode::DryRun}};
    for (const Case& c : cases) {
        for (const int jobs : {1, 8}) {
            const bool dryRun = c.mode == RecoveryMode::DryRun;
            SCOPED_TRACE(std::to_string(c.after) + " told, " + std::to_string(jobs) + " job(s)" +
                         (dryRun ? ", dry run" : ""));
            TempFolder storage;
            for (int i = 0; i < kGames; ++i) {
                storage.Write(launcher(i), Fill("[Desktop Entry]\nExec=runner G%d/old.7z\n",
                                                {std::to_string(i)}));
            }
            const auto original = Snapshot(storage.Path());
            {
                StorageJournal journal(storage.Path(), PassHeader(storage.Path()), kFirst);
                for (int i = 0; i < kGames; ++i) {
                    Rewrite(
                        journal, storage.Path(), launcher(i),
                        {{"Desktop Entry", "Exec", "runner G" + std::to_string(i) + "/new.7z"}});
                }
            }
            const auto afterPass = Snapshot(storage.Path());

            std::atomic<bool> stop{false};
            RecordingLog log;
            StoppingSink sink(log, c.after, stop);
            const UndoResult result = RunUndo(storage.Path(), sink, c.mode, true, {}, jobs, &stop);

            // The newest files first, as many as were told before the stop.
            const bool completed = c.after == kGames;
            std::vector<std::string> expected{"Undoing the pass of 2020-01-02T02:00:00.000000Z"};
            // Starts as the storage after the pass; the loop below puts the original content back
            // for each file that the undo should have reached, giving the mixed state to expect.
            auto files = afterPass;
            std::vector<std::string> restoredPaths;
            // For 13 files told, i runs from 39 down to 27, the 13 newest entries. For 0 the first
            // test, 39 >= 40, fails and nothing is expected but the heading and the stop line.
            for (int i = kGames - 1; i >= kGames - c.after; --i) {
                expected.push_back((dryRun ? "  would be restored: \"" : "  restored: \"") +
                                   Rel(launcher(i)) + "\"");
                restoredPaths.push_back(Rel(launcher(i)));
                if (!dryRun) {
                    files[launcher(i)] = original.at(launcher(i));
                }
            }
            // A stopped dry run ends with the same words as a stopped repair; only the lines of
            // its files differ.
            expected.push_back(completed ? Fill("%d file(s) restored", {std::to_string(kGames)})
                                         : Fill("Stopped: %d file(s) restored before the interrupt",
                                                {std::to_string(c.after)}));
            // The whole list is compared, so with 8 jobs the files must be told in the same order
            // as with one.
            EXPECT_EQ(log.lines, expected);
            EXPECT_EQ(result.stopped, !completed);
            // A dry run counts the files it would have restored, so the number is the same in both
            // modes.
            EXPECT_EQ(result.restored, c.after);
            EXPECT_FALSE(result.failed);
            // Nothing staged is left beside a launcher.
            EXPECT_EQ(Snapshot(storage.Path()), files);

            // The undo's journal holds exactly what it restored; the pass is marked only when
            // the undo went through.
            const std::vector<AnsiString> names = JournalNames(storage.Path());
            // An undo that restores nothing leaves no journal of its own, so a dry run and a stop
            // before the first file show the pass's journal alone.
            ASSERT_EQ(names.size(), dryRun || c.after == 0 ? 1u : 2u);
            EXPECT_EQ(ReadJournal(JournalFolder(storage.Path()), names[0]).undone, completed);
            EXPECT_EQ(HasPassToUndo(storage.Path()), !completed);
            if (names.size() == 2) {
                const JournalFile undo = ReadJournal(JournalFolder(storage.Path()), names[1]);
                EXPECT_EQ(undo.header.kind, JournalKind::Undo);
                std::vector<std::string> journaled;
                for (const JournalEntry& entry : undo.entries) {
                    journaled.push_back(entry.path);
                }
                // Order matters as well: the entries must run from the newest file to the oldest,
                // also when several jobs work at once.
                EXPECT_EQ(journaled, restoredPaths);
            }
            // A completed undo has marked the pass, so there is no rest for a second undo to
            // restore.
            if (completed) {
                continue;
            }

            RecordingLog rest;
            const UndoResult second =
                RunUndo(storage.Path(), rest, RecoveryMode::Repair, true, {}, jobs);
            EXPECT_FALSE(second.stopped);
            EXPECT_FALSE(second.failed);
            // After a stop at 13 files the second undo restores 27. A dry run changed nothing, so
            // all 40 are still to do.
            const int left = dryRun ? kGames : kGames - c.after;
            EXPECT_EQ(second.restored, left);
            // One line for each file, with the heading before them and the total after them. The
            // ASSERT also keeps the indexes below in range.
            ASSERT_EQ(rest.lines.size(), static_cast<std::size_t>(kGames) + 2);
            for (int n = 0; n < kGames; ++n) {
                const std::string path = Rel(launcher(kGames - 1 - n));
                // n counts from the newest file. With 27 left, n < 13 picks G39 to G27, which the
                // first undo restored; from G26 on the files are restored now.
                EXPECT_EQ(rest.lines[1 + n], (n < kGames - left ? "  already as before the pass: \""
                                                                : "  restored: \"") +
                                                 path + "\"");
            }
            EXPECT_EQ(rest.lines.back(), Fill("%d file(s) restored", {std::to_string(left)}));
            EXPECT_EQ(Snapshot(storage.Path()), original);
            EXPECT_FALSE(HasPassToUndo(storage.Path()));
        }
    }
}

TEST(UndoTest, AJournalCutShortByACrashIsUndoneAsFarAsItGoes) {
    TempFolder storage;
    MakeStorage(storage);
    {
        StorageJournal journal(storage.Path(), PassHeader(storage.Path()), kFirst);
        Rewrite(journal, storage.Path(), "Gamma/Gamma.desktop", {{"Desktop Entry", "Exec", "g"}});
    }
    const std::string name = ".tarnwick/journal/" + JournalNames(storage.Path())[0];
    storage.Write(name, storage.Read(name) + "{\"path\":\"Alpha/Alp");

    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Undoing the pass of 2020-01-02T02:00:00.000000Z",
                             "  journal line 3 was cut short by a crash, passed over (its file "
                             "was not written)",
                             Restored("Gamma/Gamma.desktop"), "1 file(s) restored"}));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(storage.Read("Gamma/Gamma.desktop"), kGamma);
    // Alpha was never rewritten, as the crash came while its line was being journaled; the undo
    // must not touch it on the strength of half an entry.
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kAlpha);
}

// A pass journal with one entry for `path`, whose recorded "after" is `after` and "before" is
// `before`, written straight into the journal folder.
void WriteJournal(const TempFolder& storage, const std::string& path, const std::string& after,
                  const std::string& before, const std::string& oldValue = "x",
                  const std::string& newValue = "y") {
    // Builds what Rewrite cannot: entries for files that do not exist or with values that do not
    // fit. Mind the order: the parameters give `after` first, the entry takes `before` first.
    JournalHeader header = PassHeader(storage.Path());
    header.start = "2020-01-02T02:00:00.000000Z";
    const JournalEntry entry{path,
                             {ValueChange{"Desktop Entry", "Exec", oldValue, newValue}},
                             DescribeContent(before),
                             DescribeContent(after)};
    storage.Write(".tarnwick/journal/20200102-020000-000000.jsonl",
                  EncodeHeader(header) + "\n" + EncodeEntry(entry) + "\n");
}

TEST(UndoTest, HostileEntriesNeverWriteOutsideTheStorageNorAFileNotAsRecorded) {
    TempFolder outside;
    const std::string victim = "[Desktop Entry]\nExec=y\n";
    // The journal will record exactly this content as what the pass left, so a check of the
    // content alone would let the undo write here. Only the checks of the path stand in the way.
    outside.Write("O/O.desktop", victim);
    // Both temporary folders have the same parent, so one step up and the other folder's name lead
    // to the victim. Path() ends in a delimiter, and parent_path() takes that off before
    // filename() can give the folder's name.
    const struct {
        const char* name;
        std::string path;
        const char* line;
        bool symlink;
    } cases[] = {
        {"step up",
         Rel("../") + fs::path(outside.Path()).parent_path().filename().string() +
             Rel("/O/O.desktop"),
         "  leaves the games storage, left alone: \"%s\"", false},
        {"absolute", outside.Path() + Rel("O/O.desktop"),
         "  leaves the games storage, left alone: \"%s\"", false},
        {"own folder", Rel(".tarnwick/journal/O.desktop"),
         "  leaves the games storage, left alone: \"%s\"", false},
        {"gone", Rel("Gone/Gone.desktop"), "  no longer exists, left alone: \"%s\"", false},
#ifndef _WIN32
        {"through a link", "Link/O/O.desktop", "  leaves the games storage, left alone: \"%s\"",
         true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        storage.Write(".tarnwick/journal/O.desktop", victim);
#ifndef _WIN32
        if (c.symlink) {
            // The entry's path has no step up and is not absolute; it leaves the storage only
            // because this link points to the other folder.
            ASSERT_EQ(::symlink(outside.Path().c_str(), (storage.Path() + "Link").c_str()), 0);
        }
#endif
        WriteJournal(storage, c.path, victim, "[Desktop Entry]\nExec=x\n");
        const auto before = Snapshot(storage.Path());

        RecordingLog log;
        const UndoResult result = RunUndo(storage.Path(), log);
        // The heading, the line for the one entry and two closing lines. Failing here keeps the
        // next line from reading past the end.
        ASSERT_EQ(log.lines.size(), 4u);
        EXPECT_EQ(log.lines[1], Fill(c.line, {c.path}));
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.restored, 0);
        EXPECT_EQ(outside.Read("O/O.desktop"), victim);
        // Checked by itself, because Snapshot leaves out the folder that this file lies in.
        EXPECT_EQ(storage.Read(".tarnwick/journal/O.desktop"), victim);
        EXPECT_EQ(Snapshot(storage.Path()), before);
    }
}

TEST(UndoTest, AnEntryWhoseOldValueWouldNotGiveTheRecordedBytesIsNotWritten) {
    // The file has just the content recorded as after the pass, so it does not count as changed;
    // what stops the undo is the entry itself. In the first case putting "x" back gives Exec=x
    // where Exec=z is recorded. In the second the value to take out, "w", is not there, though "x"
    // would give the recorded bytes.
    const std::string after = "[Desktop Entry]\nExec=y\n";
    const struct {
        const char* name;
        std::string before;
        std::string written;  // the value that the journal says the pass wrote
    } cases[] = {
        {"before is other bytes", "[Desktop Entry]\nExec=z\n", "y"},
        {"the new value is not in the file", "[Desktop Entry]\nExec=x\n", "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        storage.Write("A/A.desktop", after);
        WriteJournal(storage, Rel("A/A.desktop"), after, c.before, "x", c.written);
        RecordingLog log;
        EXPECT_TRUE(RunUndo(storage.Path(), log).failed);
        EXPECT_EQ(log.lines[1],
                  "  cannot be put back exactly, left as it is: \"" + Rel("A/A.desktop") + "\"");
        EXPECT_EQ(storage.Read("A/A.desktop"), after);
    }
}

TEST(UndoTest, AJournalThatCannotBeUsedStopsTheUndoBeforeAnyWrite) {
    const struct {
        const char* name;
        std::string content;
        const char* line;
    } cases[] = {
        {"not JSON", "\x89PNG\r\n",
         "Journal \"20200102-030000-000000.jsonl\" cannot be used: its "
         "first line is not JSON"},
        {"newer",
         R"({"journal":"pass","format":7,"start":"t","root":"/"})"
         "\n",
         "Journal \"20200102-030000-000000.jsonl\" cannot be used: a newer version of the program "
         "wrote it (format 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        MakeStorage(storage);
        FirstPass(storage);
        // Its name puts it an hour after the pass of FirstPass, so the undo meets it as the newest
        // journal. The undo must end there and not fall back on the older pass, which it could
        // read.
        storage.Write(".tarnwick/journal/20200102-030000-000000.jsonl", c.content);
        const auto afterPass = Snapshot(storage.Path());

        RecordingLog log;
        EXPECT_TRUE(RunUndo(storage.Path(), log).failed);
        // A single line, without the heading of a pass: nothing was begun.
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(Snapshot(storage.Path()), afterPass);

        RecordingLog history;
        EXPECT_FALSE(ListHistory(storage.Path(), history));
        // History lists the readable pass first and this journal last. The reason is the part
        // behind the first ": " of the undo's message, so both reports must give it in the same
        // words.
        EXPECT_EQ(history.lines.back(),
                  Fill("%s  cannot be used: %s",
                       {"20200102-030000-000000.jsonl",
                        std::string(c.line).substr(std::string(c.line).find(": ") + 2)}));
    }
}

TEST(UndoTest, AnEmptyJournalIsPassedOverAndAStorageWithoutOneHasNothingToUndo) {
    TempFolder storage;
    RecordingLog none;
    EXPECT_FALSE(RunUndo(storage.Path(), none).failed);
    EXPECT_EQ(none.lines, std::vector<std::string>{"Nothing to undo"});
    RecordingLog noHistory;
    EXPECT_TRUE(ListHistory(storage.Path(), noHistory));
    EXPECT_EQ(noHistory.lines, std::vector<std::string>{"No journaled pass"});

    MakeStorage(storage);
    FirstPass(storage);
    // Cut off inside its first line, so there is not even a header. Unlike a whole first line that
    // cannot be read, this does not stop the undo, which goes on to the older pass.
    storage.Write(".tarnwick/journal/20200102-030000-000000.jsonl", "{\"journal\":\"pa");
    RecordingLog log;
    const UndoResult result = RunUndo(storage.Path(), log);
    // The note comes first, even before the heading of the pass that is then undone.
    EXPECT_EQ(log.lines.front(),
              "  journal \"20200102-030000-000000.jsonl\" holds no whole line, "
              "passed over (its run changed nothing)");
    EXPECT_EQ(result.restored, 3);
    EXPECT_FALSE(result.failed);
}

// The undo goes through its journal a piece at a time and reads each entry again when its turn
// comes; whatever the journal holds, it must find what reading the journal whole finds, and take
// each file at its newest entry alone.
TEST(UndoTest, AJournalReadAsAStreamIsReadAsWhole) {
    JournalHeader header = PassHeader("/games/");
    header.start = "2020-01-02T02:00:00.000000Z";
    const std::string head = EncodeHeader(header) + "\n";
    // Both descriptions depend on the path alone, so two entries for one path differ only in the
    // new value. That value tells the test which of the two was read.
    const auto entry = [](const std::string& path, const std::string& value) {
        return EncodeEntry(JournalEntry{path,
                                        {ValueChange{"Desktop Entry", "Exec", "old", value}},
                                        DescribeContent("before " + path),
                                        DescribeContent("after " + path)}) +
               "\n";
    };
    // A line longer than the piece the journal is read in, and lines that cross its end.
    const std::string big = entry("Big/Big.desktop", std::string(1500000, 'v'));
    std::string many;
    // Entries 2500 to 2999 name the files of entries 0 to 499 again. Newest first, that leaves the
    // numbers 2999 down to 500, each of the 2500 files once.
    for (int i = 0; i < 3000; ++i) {
        // Appended to a named string: GCC's -O3 takes "literal" + temporary for an overlapping
        // copy.
        std::string path = "G";
        path += std::to_string(i % 2500);
        path += "/G.desktop";
        many += entry(path, std::to_string(i));
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint32_t> newestFirst;  // empty: every entry, newest first
    };
    // Numbers count the readable entries from 0, not the lines of the file. For the file named
    // twice, A is entry 0 and 2 and B is entry 1: from the end that gives 2, then 1, and entry 0
    // is passed over.
    const Case cases[] = {
        {"entries", head + entry("A/A.desktop", "a") + entry("B/B.desktop", "b"), {}},
        {"unreadable lines and a cut-short end",
         head + entry("A/A.desktop", "a") + "not json\n\n" + entry("B/B.desktop", "b") +
             R"({"path":"C")",
         {}},
        {"a file named twice",
         head + entry("A/A.desktop", "1") + entry("B/B.desktop", "b") + entry("A/A.desktop", "2"),
         {2, 1}},
        {"marked undone", head + entry("A/A.desktop", "a") + EncodeUndone("t", "") + "\n", {}},
        {"a line longer than a piece",
         head + entry("A/A.desktop", "a") + big + entry("B/B.desktop", "b"),
         {}},
        {"many, a file named again", head + many, {}},
        {"no whole line", head.substr(0, 10), {}},
        {"no journal", "{\"something\":1}\n" + entry("A/A.desktop", "a"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder storage;
        AnsiString problem;
        ASSERT_TRUE(MakeJournalFolder(storage.Path(), problem)) << problem;
        const std::string name = "20200102-020000-000000.jsonl";
        storage.Write(".tarnwick/journal/" + name, c.text);
        // The yardstick: the same text parsed in one go, without the file. Everything the index
        // finds is compared with it.
        const JournalFile whole = ParseJournal(name, c.text);
        const OwnFolder folder = OpenJournalFolder(StorageRoot(storage.Path()), false, problem);
        JournalIndex index(folder, name);
        const JournalFile& streamed = index.File();
        EXPECT_EQ(streamed.state, whole.state);
        EXPECT_EQ(streamed.problem, whole.problem);
        EXPECT_EQ(streamed.header.start, whole.header.start);
        EXPECT_EQ(streamed.unreadableLines, whole.unreadableLines);
        EXPECT_EQ(streamed.cutShort, whole.cutShort);
        EXPECT_EQ(streamed.undone, whole.undone);
        EXPECT_EQ(streamed.entryCount, whole.entries.size());
        // An index made with false as its last argument must still find out whether the pass is
        // marked undone.
        EXPECT_EQ(JournalIndex(folder, name, false).File().undone, whole.undone);

        std::vector<std::uint32_t> expected = c.newestFirst;
        if (expected.empty()) {
            // Newest first, each path once.
            std::set<std::string> seen;
            // The index is unsigned: it is compared with 0 before it is lowered, so the loop
            // visits the last entry down to entry 0 and does not run at all for a journal without
            // entries.
            for (std::size_t i = whole.entries.size(); i-- > 0;) {
                // insert reports true only for a path not seen yet, and going from the end the
                // first sight of a path is its newest entry.
                if (seen.insert(whole.entries[i].path).second) {
                    expected.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
        ASSERT_EQ(index.NewestFirst(), expected);
        for (const std::uint32_t number : expected) {
            // Entries are asked for from the last to the first, against their order in the file,
            // so each has to be found again by its number.
            const JournalEntry read = index.Entry(number);
            EXPECT_EQ(read.path, whole.entries[number].path);
            ASSERT_EQ(read.changes.size(), whole.entries[number].changes.size());
            for (std::size_t i = 0; i < read.changes.size(); ++i) {
                EXPECT_EQ(read.changes[i].after, whole.entries[number].changes[i].after);
            }
            EXPECT_EQ(read.after, whole.entries[number].after);
        }

        // The mark keeps every whole line and leaves out one cut short.
        if (whole.state == JournalFile::State::Usable) {
            index.Close();
            ASSERT_TRUE(index.MarkUndone(folder, "2020-01-03T00:00:00.000000Z", "by.jsonl"));
            // For the cut-short case the half entry for C is gone and the mark takes its place. A
            // journal marked before keeps its first mark and gets this one as a further line.
            EXPECT_EQ(
                storage.Read(".tarnwick/journal/" + name),
                whole.wholeLines + EncodeUndone("2020-01-03T00:00:00.000000Z", "by.jsonl") + "\n");
        }
    }
}

}  // namespace
}  // namespace tarnwick
