// The parts of a safe run on a shared storage, on each system: the one writer's lock, the sweep of
// what a killed run staged, the journals that pruning may touch, and a rewrite that refuses a file
// put in place of the one it read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "JournalFiles.h"
#include "TempFolder.h"
#include "base/Result.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalStore.h"
#include "recovery/WriterLock.h"
#include "text/Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

unsigned long ThisProcessId() {
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

TEST(StorageSafetyTest, OneWriterHoldsTheStorageAndTheNextIsToldWho) {
    TempFolder storage;
    const StorageRoot root(storage.Path());
    WriterLockSettings first;
    first.program = "tarnwick-cli";
    std::optional<WriterLock> held;
    held.emplace(root, first);
    try {
        WriterLock second(root, WriterLockSettings{});
        ADD_FAILURE() << "a second writer took the lock";
    } catch (const EStorageBusy& e) {
        EXPECT_EQ(e.Message().rfind("another run is writing this storage: tarnwick-cli, pid ", 0),
                  0u)
            << e.Message();
        EXPECT_NE(e.Message().find(", since "), std::string::npos) << e.Message();
    }
    held.reset();
    // Once let go, the lock is free again, and its file tells of no holder.
    EXPECT_NO_THROW(WriterLock(root, WriterLockSettings{}));
    EXPECT_EQ(storage.Read(".tarnwick/lock"), "");
}

TEST(StorageSafetyTest, AHolderTextThatNamesNoHolderIsToldWithoutOne) {
    const struct {
        const char* text;
        const char* told;
    } cases[] = {
        {"", "another run is writing this storage"},
        {"garbage\n", "another run is writing this storage"},
        {"tarnwick-lock 1\nx\nnot a number\nh\n0\n", "another run is writing this storage"},
        // Control characters of another's text never reach the log as such.
        {"tarnwick-lock 1\nevil\x1b[2J\n12\nhost\n0\n",
         "another run is writing this storage: evil?[2J, pid 12 on host host, since "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StorageBusyMessage(c.text).rfind(c.told, 0), 0u) << StorageBusyMessage(c.text);
    }
}

TEST(StorageSafetyTest, WhatStandsInPlaceOfTheToolsFolderIsRefused) {
    TempFolder storage;
    storage.Write(".tarnwick", "a file");
    const StorageRoot root(storage.Path());
    try {
        WriterLock lock(root, WriterLockSettings{});
        ADD_FAILURE() << "locked through a file";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "cannot lock the games storage: \".tarnwick\" is a link or no folder, and is "
                  "not used");
    }
    EXPECT_EQ(storage.Read(".tarnwick"), "a file");
}

TEST(StorageSafetyTest, TheSweepRemovesOnlyWhatARewriteStaged) {
    TempFolder storage;
    storage.Write("Alpha/.tarnwick-replace/4242-7", "staged");
    storage.Write("Alpha/.tarnwick-replace/4242-x", "not a staged name");
    storage.Write("Beta/.tarnwick-replace/17-0", "staged");
    // A run killed in a container had the same process id as this one.
    storage.Write("Beta/.tarnwick-replace/" + std::to_string(ThisProcessId()) + "-3", "staged");
    storage.Write("Beta/.tarnwick-replace/5551234567890123456-12", "staged");
    storage.Write("Gamma/.tarnwick-replace", "a file of that name");
    const StorageRoot root(storage.Path());
    for (const char* folder : {"Alpha", "Beta", "Gamma", "Missing"}) {
        root.SweepStaged(folder);
    }
    EXPECT_EQ(storage.Listing("Alpha/.tarnwick-replace"), "4242-x");
    EXPECT_FALSE(fs::exists(storage.Path() + "Beta/.tarnwick-replace"));
    EXPECT_EQ(storage.Read("Gamma/.tarnwick-replace"), "a file of that name");
}

#ifndef _WIN32
// On a shared storage another user may make a game folder's staging folder, open to all, and
// keep files of theirs in it under names of the staged shape: those are not what a killed run of
// this user left, and stay, as the folder does.
TEST(StorageSafetyTest, TheSweepLeavesAStagingFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user needs the superuser";
    }
    TempFolder storage;
    const std::string kept = storage.Write("Alpha/.tarnwick-replace/4242-7", "theirs");
    const std::string staging = storage.Path() + "Alpha/.tarnwick-replace";
    ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(staging.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(staging.c_str(), 0777), 0);
    const StorageRoot root(storage.Path());
    root.SweepStaged("Alpha");
    EXPECT_TRUE(fs::exists(kept));
}
#endif

// The storage-relative path of Alpha's launcher, read through `root` as a rewrite reads it first;
// its identity in `read`.
std::string ReadAlphaLauncher(const StorageRoot& root, FileIdentity& read) {
    AnsiString content;
    const std::string relative = std::string("Alpha") + PathDelim + "Alpha.desktop";
    EXPECT_EQ(root.Read(relative, content, &read, 1024), StorageRoot::ReadResult::Read);
    return relative;
}

// What this run has staged ahead stays through the sweep of its folder, and takes the file's
// place after it.
TEST(StorageSafetyTest, TheSweepLeavesWhatThisRunStaged) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", "old");
    const StorageRoot root(storage.Path());
    FileIdentity read;
    const std::string relative = ReadAlphaLauncher(root, read);
    StagedReplacement staged;
    ASSERT_TRUE(staged.Stage(root, relative, "new", read));
    root.SweepStaged("Alpha");
    ASSERT_TRUE(staged.TargetHolds("old"));
    EXPECT_TRUE(staged.Commit());
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
}

TEST(StorageSafetyTest, PruningCountsOnlyJournalsAndKeepsTheRunsOwn) {
    TempFolder storage;
    // Ten journals of a clock that runs ahead, and this run's own, the oldest by its name.
    for (int i = 0; i < 10; ++i) {
        storage.Write(".tarnwick/journal/2099123" + std::to_string(i) + "-000000-000000.jsonl", "");
    }
    const std::string own = "20261217-000000-000000.jsonl";
    storage.Write(".tarnwick/journal/" + own, "");
    storage.Write(".tarnwick/journal/notes.jsonl", "someone's");
    storage.Write(".tarnwick/journal/2026.jsonl", "someone's");
    PruneJournals(storage.Path(), 5, own);
    const std::vector<AnsiString> names = JournalNames(storage.Path());
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(names.front(), own);
    EXPECT_EQ(storage.Read(".tarnwick/journal/notes.jsonl"), "someone's");
    EXPECT_EQ(storage.Read(".tarnwick/journal/2026.jsonl"), "someone's");
}

TEST(StorageSafetyTest, ARewriteRefusesAFilePutInPlaceOfTheOneItRead) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", "old");
    const StorageRoot root(storage.Path());
    FileIdentity read;
    const std::string relative = ReadAlphaLauncher(root, read);

    // The same bytes, in another file under the same name.
    storage.Write("Alpha/other", "old");
    fs::rename(storage.Path() + "Alpha/other", storage.Path() + "Alpha/Alpha.desktop");
    StagedReplacement staged;
    const Status result = staged.Stage(root, relative, "new", read);
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.Is(FailureKind::ChangedMeanwhile));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");

    // Read again, it is staged; written meanwhile, it is no longer the file read.
    ReadAlphaLauncher(root, read);
    ASSERT_TRUE(staged.Stage(root, relative, "new", read));
    EXPECT_TRUE(staged.TargetHolds("old"));
    std::ofstream(storage.Path() + "Alpha/Alpha.desktop", std::ios::app) << "!";
    EXPECT_FALSE(staged.TargetHolds("old"));
}

// A symbolic link that leads out of the storage is never read, taken or written through. On
// Windows (and under Wine) the link is one of the system's own, where it lets this process make
// one.
TEST(StorageSafetyTest, ALinkOutOfTheStorageIsOutside) {
    TempFolder storage;
    TempFolder outside;
    const std::string victim = outside.Write("victim.desktop", "theirs");
    storage.MakeFolder("Alpha");
    storage.Write("Alpha/inside.desktop", "ours");
    const std::string link = storage.Path() + "Alpha" + PathDelim + "Alpha.desktop";
    const std::string inside = storage.Path() + "Alpha" + PathDelim + "Inside.desktop";
    std::error_code error;
    fs::create_symlink(victim, link, error);
    if (error) {
        GTEST_SKIP() << "no symbolic link could be made here: " << error.message();
    }
    fs::create_symlink(storage.Path() + "Alpha" + PathDelim + "inside.desktop", inside, error);
    ASSERT_FALSE(error) << error.message();

    const StorageRoot root(storage.Path());
    const std::string relative = std::string("Alpha") + PathDelim + "Alpha.desktop";
    EXPECT_EQ(root.Examine(relative), Reach::Outside);
    AnsiString content;
    FileIdentity read;
    EXPECT_EQ(root.Read(relative, content, &read, 1024), StorageRoot::ReadResult::Outside);
    EXPECT_EQ(content, "");
    StagedReplacement staged;
    const Status result = staged.Stage(root, relative, "new", read);
    EXPECT_TRUE(result.Is(FailureKind::LeadsOutside));
    EXPECT_EQ(outside.Read("victim.desktop"), "theirs");

    // One that stays inside, by its full path, is followed.
    const std::string followed = std::string("Alpha") + PathDelim + "Inside.desktop";
    EXPECT_EQ(root.Examine(followed), Reach::File);
    ASSERT_EQ(root.Read(followed, content, &read, 1024), StorageRoot::ReadResult::Read);
    EXPECT_EQ(content, "ours");
    ASSERT_TRUE(staged.Stage(root, followed, "new", read));
    ASSERT_TRUE(staged.Commit());
    EXPECT_EQ(storage.Read("Alpha/inside.desktop"), "new");
    EXPECT_TRUE(fs::is_symlink(inside));
}

}  // namespace
}  // namespace tarnwick
