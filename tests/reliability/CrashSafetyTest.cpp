// tarnwick-cli killed at random moments of a repair pass: every desktop entry file must be whole,
// either as it was or as the pass writes it, and nothing may be left behind that a later pass
// could take for an archive or a desktop entry file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// True for the hidden folder in which a file's new content is named before it replaces the file,
// and for what stands in it.
bool IsStaged(const std::string& path) {
    for (const auto& part : fs::path(path)) {
        if (part == ".tarnwick-replace") {
            return true;
        }
    }
    return false;
}

#ifdef TARNWICK_SANITIZED
// A sanitized run takes many times as long, and longer still on a busy machine: a smaller
// storage and fewer rounds still meet a run at every step of a rewrite, its undo and its stop.
constexpr int kFolders = 500;
constexpr int kRounds = 6;
#else
constexpr int kFolders = 3000;
constexpr int kRounds = 20;
#endif
constexpr milliseconds kPassLimit(300000);

std::string FolderName(int i) {
    const std::string number = std::to_string(10000 + i);
    return i % 5 == 0 ? "Game " + number : "game-" + number;
}

std::string Entry(const std::string& folder) {
    const std::string token =
        folder.find(' ') == std::string::npos ? folder + "/old.7z" : "\"" + folder + "/old.7z\"";
    return "[Desktop Entry]\nVersion=1.0\nType=Application\nName=" + folder +
           "\nComment=Starts the game from its archive\nTryExec=runner\nExec=runner " + token +
           " --full\nIcon=applications-games\nTerminal=false\nCategories=Game;\n"
           "Actions=Windowed;\n\n[Desktop Action Windowed]\nName=Window\nExec=runner " +
           token + " --windowed\n";
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Lays out kFolders game folders below `root`, each with a stale launcher and one archive;
// gives each desktop entry file's path and content.
std::map<std::string, std::string> MakeStaleStorage(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = FolderName(i);
        const std::string entry = folder + "/" + folder + ".desktop";
        entries[entry] = Entry(folder);
        WriteFile(root + entry, entries[entry]);
        WriteFile(root + folder + "/" + std::to_string(i) + " v2.7z", "");
    }
    return entries;
}

// Runs tarnwick-cli to its end and gives its lines; fails the test when it does not end well.
std::string CompleteRun(const std::vector<std::string>& arguments) {
    ChildProcess run(TARNWICK_CLI, arguments);
    EXPECT_TRUE(run.Wait(kPassLimit)) << "the run did not end";
    EXPECT_EQ(run.ExitStatus(), 0) << run.Err() << run.Out();
    return run.Out();
}

std::string CompletePass(const std::string& root, int jobs = 1) {
    return CompleteRun({"--jobs=" + std::to_string(jobs), root});
}

std::string CompleteUndo(const std::string& root) {
    return CompleteRun({"--undo", root});
}

// A sign that a run has reached a point of its work: it has written `lines` lines that begin
// with `start` (of a folder's lines, the first). The run's output is buffered, so it may be
// further on; never before.
ChildProcess::Sign HasTold(const std::string& start, int lines) {
    struct Count {
        std::size_t from = 0;  // where the next look begins: the output is read once
        int found = 0;
    };
    return [start, lines, count = std::make_shared<Count>()](const std::string& out,
                                                             const std::string&) {
        while (count->found < lines) {
            const std::size_t at = out.find(start, count->from);
            if (at == std::string::npos) {
                break;
            }
            count->from = at + start.size();
            count->found += at == 0 || out[at - 1] == '\n' ? 1 : 0;
        }
        return count->found >= lines;
    };
}

// Starts tarnwick-cli with `arguments` and kills it once it has told `lines` lines that begin
// with `start`; at once for none.
void KillOnceTold(const std::vector<std::string>& arguments, const std::string& start,
                  int lines) {
    ChildProcess run(TARNWICK_CLI, arguments);
    if (lines > 0) {
        run.WaitFor(HasTold(start, lines), kPassLimit);
    }
    run.Kill();
}

// The pass that does one folder after the other, and the one that stages rewrites ahead.
class KilledPassTest : public testing::TestWithParam<int> {};

TEST_P(KilledPassTest, KilledPassOrUndoLeavesEveryFileOldOrNewAndTheUndoCompletes) {
    const int jobs = GetParam();
    // A kill tests the process, not the disk: on a tmpfs the twenty passes take seconds rather
    // than the minutes that flushing every rewrite to a disk takes. Without one, a temporary
    // folder on the disk does, only slower.
    const TmpfsMount tmpfs("size=512m");
    const TempFolder disk;
    if (!tmpfs.Mounted()) {
        std::cout << "mounting a tmpfs was refused (" << tmpfs.Refusal()
                  << "); the storage stays on the disk\n";
    }
    const std::string workPath = tmpfs.Mounted() ? tmpfs.Path() : disk.Path();
    const std::string pristine = workPath + "pristine/";
    const std::map<std::string, std::string> before = MakeStaleStorage(pristine);
    const TreeSnapshot original(pristine);

    // One pass that runs to its end gives the new content of every file.
    const std::string reference = workPath + "reference/";
    fs::copy(pristine, reference, fs::copy_options::recursive);
    ASSERT_NE(CompletePass(reference, jobs).find(std::to_string(kFolders) + " path(es) recovered"),
              std::string::npos);
    std::map<std::string, std::string> after;
    const TreeSnapshot repaired(reference);
    for (const auto& [entry, content] : before) {
        after[entry] = repaired.Entries().at(entry).content;
        ASSERT_NE(after[entry], content) << entry;
    }
    ASSERT_NE(CompleteUndo(reference).find(std::to_string(kFolders) + " file(s) restored"),
              std::string::npos);

    // Every desktop entry file old or new, and nothing beside but what the staging folders
    // hold; gives how many are new.
    const auto check = [&](const std::string& copy, const std::string& what) {
        const TreeSnapshot killed(copy);
        int rewritten = 0;
        std::size_t staged = 0;
        for (const auto& [path, entry] : killed.Entries()) {
            // A kill between naming the new content and renaming it over the file leaves that
            // name in the hidden staging folder beside the file, where no pass looks.
            if (IsStaged(path)) {
                ++staged;
                continue;
            }
            const auto found = original.Entries().find(path);
            EXPECT_NE(found, original.Entries().end()) << what << " left " << path;
            if (found == original.Entries().end()) {
                continue;
            }
            EXPECT_EQ(entry.kind, found->second.kind) << path;
            EXPECT_EQ(entry.mode, found->second.mode) << path;
            if (before.count(path) != 0) {
                const bool isOld = entry.content == before.at(path);
                EXPECT_TRUE(isOld || entry.content == after[path])
                    << what << ": " << path << " is neither old nor new";
                rewritten += isOld ? 0 : 1;
            }
        }
        EXPECT_EQ(killed.Entries().size() - staged, original.Entries().size()) << what;
        return rewritten;
    };

    // Each kill comes once the run has told a number of folders (undoing, of files) drawn at
    // random: a point of its work, however fast this machine is today. Output is buffered, so
    // the run is somewhat further on; at none, the kill comes at once.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> moment(0, kFolders);
    int interrupted = 0;      // passes killed with some files rewritten and some not
    int undoInterrupted = 0;  // undos killed likewise
    for (int round = 0; round < kRounds; ++round) {
        const std::string copy = workPath + "round-" + std::to_string(round) + "/";
        fs::copy(pristine, copy, fs::copy_options::recursive);
        const int killAt = moment(random);
        KillOnceTold({"--jobs=" + std::to_string(jobs), copy}, "Processing \"", killAt);
        const std::string what = "round " + std::to_string(round) + " (killed after " +
                                 std::to_string(killAt) + " folders told)";
        const int rewritten = check(copy, what);
        interrupted += rewritten > 0 && rewritten < kFolders ? 1 : 0;

        // The journal covers every change the killed pass made: the undo gives every file back.
        CompleteUndo(copy);
        EXPECT_EQ(check(copy, what + ", undone"), 0) << what;

        // An undo killed in turn leaves every file old or new, and the next one completes it.
        CompletePass(copy, jobs);
        const int undoKillAt = moment(random);
        KillOnceTold({"--undo", copy}, "  restored: \"", undoKillAt);
        const std::string undoWhat =
            what + ", undo killed after " + std::to_string(undoKillAt) + " files told";
        const int stillNew = check(copy, undoWhat);
        undoInterrupted += stillNew > 0 && stillNew < kFolders ? 1 : 0;
        CompleteUndo(copy);
        EXPECT_EQ(check(copy, undoWhat + ", then undone"), 0) << undoWhat;

        // The next pass finishes the work, and the storage ends as a whole pass leaves it.
        CompletePass(copy, jobs);
        const TreeSnapshot finished(copy);
        for (const auto& [entry, content] : after) {
            ASSERT_EQ(finished.Entries().at(entry).content, content) << entry;
        }
        if (HasFailure()) {
            return;
        }
        fs::remove_all(copy);
    }
    std::cout << undoInterrupted << " of " << kRounds << " undos were killed halfway through\n";
    std::cout << interrupted << " of " << kRounds << " rounds were killed halfway through a pass\n";
    EXPECT_GT(interrupted, 0) << "no kill met a pass at work, so nothing was shown";
}

INSTANTIATE_TEST_SUITE_P(CrashSafetyTest, KilledPassTest, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Jobs" + std::to_string(info.param);
                         });

// SIGINT or SIGTERM at random points of a repair pass: the pass stops after the folder in hand,
// prints its lines and the stop line, and exits with the signal's status. Every file is old or
// new, nothing is left beside it, and the stop line counts exactly the files that changed.
TEST(CrashSafetyTest, InterruptedPassStopsAfterTheFolderInHandAndSaysSo) {
    const TmpfsMount tmpfs("size=256m");
    const TempFolder disk;
    const std::string workPath = tmpfs.Mounted() ? tmpfs.Path() : disk.Path();
    const std::string pristine = workPath + "pristine/";
    const std::map<std::string, std::string> before = MakeStaleStorage(pristine);
    const TreeSnapshot original(pristine);
    const std::string reference = workPath + "reference/";
    fs::copy(pristine, reference, fs::copy_options::recursive);
    CompletePass(reference);
    const TreeSnapshot repaired(reference);

    // The signal comes once the pass has told a number of folders drawn at random: the program
    // watches for it from before its first line.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> moment(1, kFolders);
    int stopped = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int signal = round % 2 == 0 ? SIGINT : SIGTERM;
        const std::string copy = workPath + "round-" + std::to_string(round) + "/";
        fs::copy(pristine, copy, fs::copy_options::recursive);
        ChildProcess pass(TARNWICK_CLI, {copy});
        ASSERT_TRUE(pass.WaitFor(HasTold("Processing \"", moment(random)), kPassLimit));
        pass.Signal(signal);
        ASSERT_TRUE(pass.Wait(kPassLimit));

        const TreeSnapshot after(copy);
        int rewritten = 0;
        for (const auto& [path, entry] : after.Entries()) {
            ASSERT_FALSE(IsStaged(path)) << path;
            ASSERT_NE(original.Entries().count(path), 0u) << "left " << path;
            if (before.count(path) != 0) {
                const bool isOld = entry.content == before.at(path);
                ASSERT_TRUE(isOld || entry.content == repaired.Entries().at(path).content) << path;
                rewritten += isOld ? 0 : 1;
            }
        }
        ASSERT_EQ(after.Entries().size(), original.Entries().size());

        std::size_t changedLines = 0;
        for (std::size_t at = 0; (at = pass.Out().find("  changed to: ", at)) != std::string::npos;
             ++at) {
            ++changedLines;
        }
        EXPECT_EQ(changedLines, static_cast<std::size_t>(rewritten));
        if (pass.ExitStatus() == 0 || pass.TermSignal() == signal) {
            // The signal came after the pass had ended: before the program's exit, or after it
            // had stopped watching for signals and written its last lines.
            EXPECT_EQ(rewritten, kFolders);
            EXPECT_NE(pass.Out().find(std::to_string(kFolders) + " path(es) recovered\n"),
                      std::string::npos);
            continue;
        }
        ++stopped;
        EXPECT_EQ(pass.ExitStatus(), 128 + signal);
        const std::string stopLine =
            "Stopped: " + std::to_string(rewritten) + " path(es) recovered before the interrupt\n";
        ASSERT_GE(pass.Out().size(), stopLine.size());
        EXPECT_EQ(pass.Out().substr(pass.Out().size() - stopLine.size()), stopLine);
        EXPECT_EQ(pass.Err(), "");
        fs::remove_all(copy);
    }
    EXPECT_GT(stopped, 0) << "no signal met a pass at work, so nothing was shown";
}

}  // namespace
