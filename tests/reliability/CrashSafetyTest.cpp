// tarnwick-cli killed at random moments of a repair pass: every desktop entry file must be whole,
// either as it was or as the pass writes it, and nothing may be left behind that a later pass
// could take for an archive or a desktop entry file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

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

constexpr int kFolders = 3000;
constexpr int kRounds = 20;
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

// Runs one whole pass with `jobs` and gives its lines; fails the test when it does not end well.
std::string CompletePass(const std::string& root, int jobs) {
    ChildProcess pass(TARNWICK_CLI, {"--jobs=" + std::to_string(jobs), root});
    EXPECT_TRUE(pass.Wait(kPassLimit)) << "the pass did not end";
    EXPECT_EQ(pass.ExitStatus(), 0) << pass.Err();
    return pass.Out();
}

// The pass that does one folder after the other, and the one that stages rewrites ahead.
class CrashSafetyTest : public testing::TestWithParam<int> {};

TEST_P(CrashSafetyTest, KilledPassLeavesEveryFileOldOrNewAndNothingBeside) {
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
    std::map<std::string, std::string> before;  // desktop entry path -> content
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = FolderName(i);
        const std::string entry = folder + "/" + folder + ".desktop";
        before[entry] = Entry(folder);
        WriteFile(pristine + entry, before[entry]);
        WriteFile(pristine + folder + "/" + std::to_string(i) + " v2.7z", "");
    }
    const TreeSnapshot original(pristine);

    // One pass that runs to its end gives the new content of every file, and how long a pass
    // takes on this machine, which is where the kills are spread.
    const std::string reference = workPath + "reference/";
    fs::copy(pristine, reference, fs::copy_options::recursive);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NE(CompletePass(reference, jobs).find(std::to_string(kFolders) + " path(es) recovered"),
              std::string::npos);
    const auto passTime =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    std::map<std::string, std::string> after;
    const TreeSnapshot repaired(reference);
    for (const auto& [entry, content] : before) {
        after[entry] = repaired.Entries().at(entry).content;
        ASSERT_NE(after[entry], content) << entry;
    }

    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> moment(0, passTime.count());
    int interrupted = 0;  // rounds killed with some files rewritten and some not
    for (int round = 0; round < kRounds; ++round) {
        const std::string copy = workPath + "round-" + std::to_string(round) + "/";
        fs::copy(pristine, copy, fs::copy_options::recursive);
        const milliseconds killAt(moment(random));
        {
            ChildProcess pass(TARNWICK_CLI, {"--jobs=" + std::to_string(jobs), copy});
            std::this_thread::sleep_for(killAt);
            pass.Signal(SIGKILL);
            pass.Wait(kPassLimit);
        }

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
            ASSERT_NE(found, original.Entries().end())
                << "round " << round << " (killed at " << killAt.count() << " ms) left " << path;
            ASSERT_EQ(entry.kind, found->second.kind) << path;
            ASSERT_EQ(entry.mode, found->second.mode) << path;
            if (before.count(path) != 0) {
                const bool isOld = entry.content == before[path];
                ASSERT_TRUE(isOld || entry.content == after[path])
                    << "round " << round << ": " << path << " is neither old nor new";
                rewritten += isOld ? 0 : 1;
            }
        }
        ASSERT_EQ(killed.Entries().size() - staged, original.Entries().size()) << "round " << round;
        interrupted += rewritten > 0 && rewritten < kFolders ? 1 : 0;

        // The next pass finishes the work, and the storage ends as a whole pass leaves it.
        CompletePass(copy, jobs);
        const TreeSnapshot finished(copy);
        for (const auto& [entry, content] : after) {
            ASSERT_EQ(finished.Entries().at(entry).content, content) << entry;
        }
        fs::remove_all(copy);
    }
    std::cout << interrupted << " of " << kRounds << " rounds were killed halfway through a pass ("
              << passTime.count() << " ms for a whole pass)\n";
    EXPECT_GT(interrupted, 0) << "no kill met a pass at work, so nothing was shown";
}

INSTANTIATE_TEST_SUITE_P(Jobs, CrashSafetyTest, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Jobs";
                         });

}  // namespace
