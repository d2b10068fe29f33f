// The undo journal on a disk that fills up while it is written: a line is on disk whole or not at
// all, and the writer says so before the file that the line is for is touched.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "JournalFiles.h"
#include "TmpfsMount.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"

namespace tarnwick {
namespace {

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

JournalEntry Entry(int i) {
    const std::string folder = "game-" + std::to_string(1000 + i);
    const std::string old = "runner " + folder + "/old.7z --full --with-a-longer-option-list";
    return JournalEntry{folder + "/" + folder + ".desktop",
                        {ValueChange{"Desktop Entry", "Exec", old, old + "-new"}},
                        DescribeContent(old),
                        DescribeContent(old + "-new")};
}

TEST(JournalFaultTest, AFullDiskEndsTheJournalAtAWholeLineAndRaisesFromThenOn) {
    const struct {
        const char* name;
        bool roomForSome;  // a page is left free, so that some lines fit and one is cut
    } cases[] = {{"full from the start", false}, {"full after some lines", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TmpfsMount fs("size=64k,nr_inodes=64");
        if (!fs.Mounted()) {
            GTEST_SKIP() << "mounting a tmpfs was refused (" << fs.Refusal() << ")";
        }
        const std::string root = fs.Path();
        const std::string reserve = root + "reserve";
        {
            const int fd = ::open(reserve.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const std::string page(4096, 'r');
            ASSERT_EQ(::write(fd, page.data(), page.size()), 4096);
            ::close(fd);
        }
        FillUp(root + "filler");
        if (c.roomForSome) {
            ASSERT_EQ(::unlink(reserve.c_str()), 0);
        }

        JournalHeader header;
        header.root = root;
        header.mask = "*.7z";
        StorageJournal writer(root, header);
        int recorded = 0;
        std::string failure;
        for (int i = 0; i < 100 && failure.empty(); ++i) {
            try {
                writer.Record(Entry(i));
                ++recorded;
            } catch (const EJournalException& e) {
                failure = e.Message();
            }
        }
        EXPECT_EQ(failure, "cannot keep the undo journal: the disk is full");
        // Once it failed, it stays failed: no later file may be changed.
        EXPECT_THROW(writer.Record(Entry(100)), EJournalException);

        const std::vector<AnsiString> names = JournalNames(root);
        if (!c.roomForSome) {
            EXPECT_EQ(recorded, 0);
            EXPECT_TRUE(names.empty()) << "an empty journal was left";
            continue;
        }
        EXPECT_GT(recorded, 1);
        ASSERT_EQ(names.size(), 1u);
        const JournalFile journal = ReadJournal(JournalFolder(root), names[0]);
        EXPECT_EQ(journal.state, JournalFile::State::Usable);
        EXPECT_FALSE(journal.cutShort) << "a line was left cut short";
        EXPECT_TRUE(journal.unreadableLines.empty());
        EXPECT_EQ(journal.entries.size(), static_cast<std::size_t>(recorded));
    }
}

}  // namespace
}  // namespace tarnwick
