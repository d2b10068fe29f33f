#pragma once

#include <memory>
#include <vector>

namespace tarnwick {

// Folders in which files were renamed into place but not yet flushed to disk, with the empty
// staging folders to remove there and the replaced files to let go of. The flushes run side by
// side, away from the thread that renames, so that the renames, which must come one after the
// other, wait for no disk; on Linux they run on threads of the object's own as soon as a folder
// is added.
class FolderFlushes {
public:
    // `threads`: how many folders are flushed at the same time (at least 1).
    explicit FolderFlushes(unsigned threads = 1);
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
    unsigned threads_;
    std::vector<std::unique_ptr<Pending>> pending_;
    // The platform's flushes in the background, where it has them: their threads and queue.
    struct Background;
    std::shared_ptr<Background> background_;
};

}  // namespace tarnwick
