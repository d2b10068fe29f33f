#include "recovery/OrderedPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "platform/ThreadFileTable.h"
#include "recovery/IniFile.h"
#include "recovery/PreparedFolder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace tarnwick {
namespace {

#ifndef _WIN32
// The threads of this process that hold the file at `path` open, in whichever table.
int ThreadsHoldingOpen(const std::string& path) {
    namespace fs = std::filesystem;
    int holding = 0;
    std::error_code ignored;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ignored)) {
        for (const fs::directory_entry& fd : fs::directory_iterator(task.path() / "fd", ignored)) {
            std::error_code unread;
            if (fs::read_symlink(fd.path(), unread) == path) {
                ++holding;
                break;
            }
        }
    }
    return holding;
}

// A file that a rewrite's staging opens and closes is held by no thread once it is closed: no
// reader takes a copy of it into a table of its own as that reader starts, to keep it open, its
// blocks and a share's lock on it held, until the pass ends. Here the staging of the first item
// keeps its file open until every reader has begun an item, the last of them started or not.
TEST(OrderedPipelineTest, NoReaderKeepsOpenAFileThatStagingClosed) {
    const TempFolder folder;
    const std::string launcher = folder.Write("game/game.desktop", "[Desktop Entry]\nExec=x\n");
    const std::string staged = folder.Write("staged", "");
    constexpr unsigned kThreads = 32;
    constexpr std::size_t kItems = 4 * kThreads;

    std::mutex mutex;
    std::condition_variable everyOneBegun;
    std::set<std::thread::id> begun;
    std::atomic<bool> first{true};
    const auto allBegun = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return begun.size() == kThreads;
    };
    // The steps of a pass, as far as what they open goes: readers keep tables of their own.
    struct Steps {
        using Item = PreparedFolder;
        std::function<Item(std::size_t)> read;
        std::function<void(Item&)> stage;
        void ReaderStarts() { KeepOwnFileTable(); }
        Item Read(std::size_t index) { return read(index); }
        bool ToStage(const Item& item) const { return item.file != nullptr; }
        void Stage(Item& item) { stage(item); }
        bool HoldsFiles(const Item& item) const { return item.file != nullptr; }
        std::size_t Bytes(const Item&) const { return 1; }
        bool EndsRun(const Item&) const { return false; }
    };
    Steps steps{[&](std::size_t index) {
                    std::unique_lock<std::mutex> lock(mutex);
                    begun.insert(std::this_thread::get_id());
                    everyOneBegun.notify_all();
                    // Items after the first wait for every reader to have begun one, so that a
                    // reader that starts late still finds an item left to begin.
                    if (index != 0) {
                        everyOneBegun.wait_for(lock, std::chrono::seconds(120),
                                               [&] { return begun.size() == kThreads; });
                    }
                    lock.unlock();
                    PreparedFolder item;
                    item.file = std::make_unique<TIniFile>(launcher);
                    return item;
                },
                [&](PreparedFolder&) {
                    if (!first.exchange(false)) {
                        return;
                    }
                    const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    while (!allBegun() && std::chrono::steady_clock::now() < until) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    ::close(fd);
                }};
    {
        OrderedPipeline<Steps> ahead(steps, PipelineShape{kItems, kThreads, kItems, kItems * 1024});
        std::size_t taken = 0;
        while (taken < kItems) {
            taken += ahead.TakeRun(kItems - taken).size();
        }
        ASSERT_TRUE(allBegun());
        // The readers are still there, as they are while a pass goes on.
        EXPECT_EQ(ThreadsHoldingOpen(staged), 0);
    }
    EXPECT_EQ(ThreadsHoldingOpen(staged), 0);
}
#endif

}  // namespace
}  // namespace tarnwick
