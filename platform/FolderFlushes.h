#pragma once

#include <memory>

namespace tarnwick {

class WriterThreads;

// Folders in which files were renamed into place but not yet flushed to disk, with the empty
// staging folders to remove there and the replaced files to let go of. Given writer threads,
// the flushes run on them side by side, away from the thread that renames, so that the renames,
// which must come one after the other, wait for no disk; without, each folder is flushed as it
// is added. On Windows each rename is written through as it is made, and nothing waits here.
class FolderFlushes {
public:
    // `writers` (none: each folder is flushed in Add) must outlive the object.
    explicit FolderFlushes(WriterThreads* writers = nullptr);
    // Flushes what is still pending.
    ~FolderFlushes();
    FolderFlushes(const FolderFlushes&) = delete;
    FolderFlushes& operator=(const FolderFlushes&) = delete;

    // Flushes every folder added, and returns once each is on disk (a flush that fails is not
    // reported: the renames are done).
    void Flush();

    // A folder to flush, held open: added by StagedReplacement::Commit.
    struct Pending;
    // Waits while a batch's worth of folders is added and not flushed yet, so that a crash
    // loses no more renames than that.
    void Add(std::unique_ptr<Pending> folder);

private:
    [[maybe_unused]] WriterThreads* writers_;  // used where the platform flushes folders
    // The folders handed to the writers and not flushed yet, shared with the calls that flush
    // them.
    struct Unsettled;
    std::shared_ptr<Unsettled> unsettled_;
};

}  // namespace tarnwick
