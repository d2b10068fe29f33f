#include "platform/FolderFlushes.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "base/WriterThreads.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/StagingFolder.h"

namespace tarnwick {

struct FolderFlushes::Unsettled {
    std::mutex mutex;
    std::condition_variable settled;  // a folder is flushed
    std::size_t count = 0;            // folders added and not flushed yet
};

namespace {

// A crash loses no more than this many renames, and the folders held open stay few.
constexpr std::size_t kUnflushedFolders = 128;

// The replaced file goes first, so that the flush of the folder finds its freeing done. The
// staging folder goes once empty; one that holds another name stays for the next run to sweep.
void Settle(FolderFlushes::Pending& folder) {
    folder.replaced.Reset(-1);
    ::unlinkat(folder.folder.get(), kStagingFolder, AT_REMOVEDIR);
    SyncFolder(folder.folder.get());
}

}  // namespace

FolderFlushes::FolderFlushes(WriterThreads* writers)
    : writers_(writers), unsettled_(std::make_shared<Unsettled>()) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

void FolderFlushes::Add(std::unique_ptr<Pending> folder) {
    if (writers_ == nullptr) {
        Settle(*folder);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(unsettled_->mutex);
        unsettled_->settled.wait(lock, [&] { return unsettled_->count < kUnflushedFolders; });
        ++unsettled_->count;
    }
    // A call that a writer runs is copied: the folder goes with it as a shared one.
    writers_->Post([unsettled = unsettled_, pending = std::shared_ptr<Pending>(std::move(folder))] {
        Settle(*pending);
        const std::lock_guard<std::mutex> lock(unsettled->mutex);
        --unsettled->count;
        unsettled->settled.notify_all();
    });
}

void FolderFlushes::Flush() {
    std::unique_lock<std::mutex> lock(unsettled_->mutex);
    unsettled_->settled.wait(lock, [&] { return unsettled_->count == 0; });
}

}  // namespace tarnwick
