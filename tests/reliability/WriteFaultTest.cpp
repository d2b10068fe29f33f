// Rewrites that the file system refuses: a full disk, no inode left, a read-only mount. Each
// runs on a small tmpfs that the test mounts, so that the fault is real and nothing else fills.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"
#include "base/Result.h"
#include "platform/StagedReplacement.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/IniFile.h"
#include "recovery/JournalWriter.h"
#include "recovery/RecoveryPass.h"
#include "recovery/Undo.h"

namespace tarnwick {
namespace {

const std::string kEntry =
    "[Desktop Entry]\nType=Application\nName=Alpha\nExec=runner Alpha/old.7z --full\n";
const std::string kRepaired =
    "[Desktop Entry]\nType=Application\nName=Alpha\nExec=runner Alpha/new.7z --full\n";

void WriteFile(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// Writes into `path` until the file system has no room left.
void FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fd);
}

// Creates empty files named `prefix`N until no inode is left.
void UseUpInodes(const std::string& prefix) {
    for (int i = 0;; ++i) {
        const int fd = ::open((prefix + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            return;
        }
        ::close(fd);
    }
}

struct FaultCase {
    const char* name;
    const char* options;                             // of the tmpfs
    std::function<void(const TmpfsMount&)> inflict;  // makes the rewrite fail
    std::function<void(const TmpfsMount&)> relieve;  // gives the room back
    const char* cause;                               // as the failure's message gives it
};

TEST(WriteFaultTest, RefusedRewriteRaisesKeepsTheFileAndTheNextPassRepairs) {
    const FaultCase cases[] = {
        {"disk full", "size=64k,nr_inodes=64",
         [](const TmpfsMount& fs) { FillUp(fs.Path() + "filler"); },
         [](const TmpfsMount& fs) { ::unlink((fs.Path() + "filler").c_str()); },
         "the disk is full"},
        {"no inode left", "size=1m,nr_inodes=16",
         [](const TmpfsMount& fs) { UseUpInodes(fs.Path() + "inode-"); },
         // A rewrite takes two: the new file, and the folder it is named in before the rename;
         // its journal three more: two folders and the journal's file.
         [](const TmpfsMount& fs) {
             for (int i = 0; i < 5; ++i) {
                 ::unlink((fs.Path() + "inode-" + std::to_string(i)).c_str());
             }
         },
         "the disk is full"},
        {"read-only file system", "size=1m",
         [](const TmpfsMount& fs) { ASSERT_TRUE(fs.Remount(MS_RDONLY)); },
         [](const TmpfsMount& fs) { ASSERT_TRUE(fs.Remount(0)); }, "Read-only file system"},
    };
    // With the journal its line is what fails first, and the file is never touched; without it,
    // the rewrite itself.
    const struct {
        bool keepJournal;
        const char* causes[3];  // the message's cause, for each fault case
    } journals[] = {
        {false, {"", "", ""}},
        {true, {"the disk is full", "the disk is full", "Read-only file system"}},
    };
    for (const auto& journal : journals) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const FaultCase& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (journal.keepJournal ? ", journal" : ""));
            const TmpfsMount fs(c.options);
            if (!fs.Mounted()) {
                GTEST_SKIP() << "mounting a tmpfs was refused (" << fs.Refusal()
                             << "); the write faults need root and a system that lets it mount";
            }
            const std::string root = fs.Path() + "games/";
            ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((root + "Alpha").c_str(), 0755), 0);
            WriteFile(root + "Alpha/Alpha.desktop", kEntry);
            WriteFile(root + "Alpha/new.7z", "");
            // The storage was written before: its lock is there to be taken on a full disk.
            ASSERT_EQ(::mkdir((root + ".tarnwick").c_str(), 0755), 0);
            WriteFile(root + ".tarnwick/lock", "");
            c.inflict(fs);
            const TreeSnapshot before(root, true);
            const TreeSnapshot beforeFiles(root);

            // Where nothing may be written, the lock is refused before any folder is seen.
            const bool unlockable = std::string(c.cause) == "Read-only file system";
            const std::string message =
                unlockable ? "cannot lock the games storage: " + std::string(c.cause)
                : journal.keepJournal
                    ? "cannot keep the undo journal: " + std::string(journal.causes[i])
                    : "Unable to write to " + root + "Alpha/Alpha.desktop: " + c.cause;
            RecordingLog log;
            ActivityLogSink sink(log);
            PassSettings settings{root, "*.7z"};
            settings.KeepJournal = journal.keepJournal;
            try {
                RunRecoveryPass(settings, sink);
                ADD_FAILURE() << "the rewrite did not fail";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), message);
                EXPECT_EQ(dynamic_cast<const EJournalException*>(&e) != nullptr,
                          journal.keepJournal && !unlockable);
            }
            EXPECT_EQ(log.lines, unlockable ? std::vector<std::string>{message}
                                            : (std::vector<std::string>{
                                                  "Processing \"Alpha\"...",
                                                  "Wrong path in Exec command: \"Alpha/old.7z\"",
                                                  "  pass stopped: " + message}));
            // The file is as it was and nothing was left beside it, nor an empty journal.
            const std::vector<std::string> differences =
                TreeSnapshot(root, true).Differences(before);
            for (const std::string& difference : differences) {
                const std::string path = difference.substr(1);
                EXPECT_TRUE(path == ".tarnwick" || path == ".tarnwick/journal" ||
                            path == ".tarnwick/lock")
                    << difference;
            }

            c.relieve(fs);
            RecordingLog next;
            ActivityLogSink nextSink(next);
            EXPECT_EQ(RunRecoveryPass(settings, nextSink).recovered, 1);
            EXPECT_EQ(TreeSnapshot(root).Entries().at("Alpha/Alpha.desktop").content, kRepaired);
            EXPECT_EQ(TreeSnapshot(root).Entries().size(), beforeFiles.Entries().size());
        }
    }
}

// An undo that a full disk stops records no restore that did not happen: the history holds the
// pass alone, and the next undo, with room again, takes it back.
TEST(WriteFaultTest, AnUndoStoppedByAFullDiskLeavesATruthfulHistory) {
    const TmpfsMount fs("size=256k,nr_inodes=64");
    if (!fs.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs was refused (" << fs.Refusal() << ")";
    }
    const std::string root = fs.Path() + "games/";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "Alpha").c_str(), 0755), 0);
    WriteFile(root + "Alpha/Alpha.desktop", kEntry);
    WriteFile(root + "Alpha/new.7z", "");
    RecordingLog log;
    ActivityLogSink sink(log);
    PassSettings settings{root, "*.7z"};
    ASSERT_EQ(RunRecoveryPass(settings, sink).recovered, 1);

    // Room for one page: the undo's journal or its rewrite, not both.
    FillUp(fs.Path() + "filler");
    struct stat filled {};
    ASSERT_EQ(::stat((fs.Path() + "filler").c_str(), &filled), 0);
    ASSERT_EQ(::truncate((fs.Path() + "filler").c_str(), filled.st_size - 4096), 0);
    RecordingLog undoLog;
    EXPECT_THROW(RunUndo(root, undoLog), Exception);
    EXPECT_EQ(TreeSnapshot(root).Entries().at("Alpha/Alpha.desktop").content, kRepaired);
    RecordingLog history;
    ListHistory(root, history);
    ASSERT_EQ(history.lines.size(), 1u);
    EXPECT_NE(history.lines[0].find("  pass  mask \"*.7z\"  1 change(s)"), std::string::npos)
        << history.lines[0];

    ::unlink((fs.Path() + "filler").c_str());
    RecordingLog again;
    EXPECT_EQ(RunUndo(root, again).restored, 1);
    EXPECT_EQ(TreeSnapshot(root).Entries().at("Alpha/Alpha.desktop").content, kEntry);
}

// The pass and the undo let go of what they staged ahead on a full disk, and only then: a full
// disk, or no inode left, is DiskFull whatever the system's words, and a refusal is not.
TEST(WriteFaultTest, AFullDiskIsToldApartByItsKind) {
    const struct {
        const char* name;
        const char* options;
        std::function<void(const TmpfsMount&)> inflict;
        FailureKind kind;
    } cases[] = {
        {"disk full", "size=64k,nr_inodes=64",
         [](const TmpfsMount& fs) { FillUp(fs.Path() + "filler"); }, FailureKind::DiskFull},
        {"no inode left", "size=1m,nr_inodes=16",
         [](const TmpfsMount& fs) { UseUpInodes(fs.Path() + "inode-"); }, FailureKind::DiskFull},
        {"read-only file system", "size=1m",
         [](const TmpfsMount& fs) { ASSERT_TRUE(fs.Remount(MS_RDONLY)); }, FailureKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TmpfsMount fs(c.options);
        if (!fs.Mounted()) {
            GTEST_SKIP() << "mounting a tmpfs was refused (" << fs.Refusal() << ")";
        }
        const std::string file = fs.Path() + "Alpha.desktop";
        WriteFile(file, kEntry);
        c.inflict(fs);
        const Status replaced = ReplaceFileContent(file, kRepaired);
        ASSERT_FALSE(replaced.ok());
        EXPECT_EQ(replaced.kind(), c.kind) << replaced.cause();
        EXPECT_EQ(replaced.Is(FailureKind::DiskFull), replaced.cause() == "the disk is full");
        ASSERT_TRUE(fs.Remount(0));
    }
}

}  // namespace
}  // namespace tarnwick
