#include "platform/FolderFlushes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ThreadStart.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/StagingFolder.h"

namespace tarnwick {

// Threads that flush the folders added, one folder at a time each, while the renames go on.
struct FolderFlushes::Background {
    std::mutex mutex;
    std::condition_variable added;    // a folder is queued, or the threads are to end
    std::condition_variable settled;  // a folder is flushed
    std::deque<std::unique_ptr<Pending>> queue;
    std::size_t unsettled = 0;  // folders added and not flushed yet
    bool stopping = false;
    std::vector<std::thread> threads;

    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            added.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            std::unique_ptr<Pending> folder = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            Settle(*folder);
            folder.reset();
            lock.lock();
            --unsettled;
            settled.notify_all();
        }
    }

    // The replaced file goes first, so that the flush of the folder finds its freeing done.
    // The staging folder goes once empty; one that holds another name stays for the next run
    // to sweep.
    static void Settle(Pending& folder) {
        folder.replaced.Reset(-1);
        ::unlinkat(folder.folder.get(), kStagingFolder, AT_REMOVEDIR);
        SyncFolder(folder.folder.get());
    }

    ~Background() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        added.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
};

FolderFlushes::FolderFlushes(unsigned threads) : threads_(std::max(threads, 1U)) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

// A crash loses no more than this many renames, and the folders held open stay few.
constexpr std::size_t kUnflushedFolders = 128;

void FolderFlushes::Add(std::unique_ptr<Pending> folder) {
    // The threads start with the first folder: a pass that renames nothing starts none.
    if (!background_) {
        background_ = std::make_shared<Background>();
        try {
            StartThreads(background_->threads, threads_,
                         [background = background_.get()] { background->Work(); });
        } catch (const std::system_error&) {
            // The system gives no thread (a limit of processes): the folders are flushed here.
        }
    }
    Background& background = *background_;
    if (background.threads.empty()) {
        // None at all: the folder is flushed here and now, as a run without threads would.
        Background::Settle(*folder);
        return;
    }
    std::unique_lock<std::mutex> lock(background.mutex);
    background.settled.wait(lock, [&] { return background.unsettled < kUnflushedFolders; });
    background.queue.push_back(std::move(folder));
    ++background.unsettled;
    lock.unlock();
    background.added.notify_one();
}

void FolderFlushes::Flush() {
    if (!background_) {
        return;
    }
    Background& background = *background_;
    std::unique_lock<std::mutex> lock(background.mutex);
    background.settled.wait(lock, [&] { return background.unsettled == 0; });
}

}  // namespace tarnwick
