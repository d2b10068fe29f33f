// Rewrites that the file system refuses: a full disk, no inode left, a read-only mount. Each
// runs on a small tmpfs that the test mounts, so that the fault is real and nothing else fills.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "RecordingLog.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"
#include "recovery/IniFile.h"
#include "recovery/RecoveryPass.h"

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
         // A rewrite takes two: the new file, and the folder it is named in before the rename.
         [](const TmpfsMount& fs) {
             ::unlink((fs.Path() + "inode-0").c_str());
             ::unlink((fs.Path() + "inode-1").c_str());
         },
         "the disk is full"},
        {"read-only file system", "size=1m",
         [](const TmpfsMount& fs) { ASSERT_TRUE(fs.Remount(MS_RDONLY)); },
         [](const TmpfsMount& fs) { ASSERT_TRUE(fs.Remount(0)); }, "Read-only file system"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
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
        c.inflict(fs);
        const TreeSnapshot before(root);

        RecordingLog log;
        try {
            RunRecoveryPass(root, "*.7z", log);
            ADD_FAILURE() << "the rewrite did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(),
                      "Unable to write to " + root + "Alpha/Alpha.desktop: " + c.cause);
        }
        EXPECT_EQ(
            log.lines,
            (std::vector<std::string>{
                "Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                "  pass stopped: Unable to write to " + root + "Alpha/Alpha.desktop: " + c.cause}));
        // The file is as it was and nothing was left beside it.
        EXPECT_EQ(TreeSnapshot(root).Differences(before), std::vector<std::string>{});

        c.relieve(fs);
        RecordingLog next;
        EXPECT_EQ(RunRecoveryPass(root, "*.7z", next), 1);
        EXPECT_EQ(TreeSnapshot(root).Entries().at("Alpha/Alpha.desktop").content, kRepaired);
        EXPECT_EQ(TreeSnapshot(root).Entries().size(), before.Entries().size());
    }
}

}  // namespace
}  // namespace tarnwick
