#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/StorageRoot.h"

namespace tarnwick {

// True only when a regular file exists at `path`, symbolic links followed; false for a folder,
// anything else, or a path that cannot be examined. Letter case counts as the file system has it.
bool FileExists(const AnsiString& path);

// How a read of a whole file ended.
enum class FileRead {
    Done,      // `content` holds every byte of the file
    Failed,    // the file is missing, is not a regular file, or cannot be opened or read
    TooLarge,  // the file holds more than the limit's bytes
};

// A limit that lets a read take a file of any size.
inline constexpr std::size_t kAnyFileSize = static_cast<std::size_t>(-1);

// Reads the whole regular file at `path` into `content` when it holds at most `limit` bytes.
// Whatever size the file claims, no more than `limit` + 1 bytes are ever read or allocated for
// it. Unless Done, `content` is left empty.
FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit);

// The result of an attempt to write a file: success, or the reason it failed as the user is to
// read it ("Permission denied", "the folder \"Alpha\" is not writable", "the disk is full").
struct FileWriteResult {
    AnsiString problem;  // empty when the write succeeded
    // The file is no longer the one that was read, or holds other bytes: someone changed it
    // meanwhile, and it was left as it is.
    bool changedMeanwhile = false;
    // The file, or a folder on its way, leads out of the games storage: nothing was written.
    bool outside = false;

    explicit operator bool() const { return problem.empty(); }
};

// Replaces the content of the existing file at `path` with `content`, all or nothing: the new
// content is written beside the file, flushed to disk and renamed over it, keeping its permission
// bits and, where the process may, its owner; a symbolic link is followed and stays a link. Fails
// when the file is missing, read-only (no write bit at all, also for the superuser) or not
// writable by the process, when its folder is not writable, or when any step fails; the old file
// is then left exactly as it was, nothing written beside it remains, and the result says why.
FileWriteResult ReplaceFileContent(const AnsiString& path, const AnsiString& content);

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

// The new content of an existing file, written and flushed to disk but not yet in the file's
// place: ReplaceFileContent in two steps, so that the costly first one can run ahead. Until
// Commit, nothing that a reader of the file or of its folder's archives sees has changed.
class StagedReplacement {
public:
    StagedReplacement();
    // Discards what is staged and not committed.
    ~StagedReplacement();
    StagedReplacement(StagedReplacement&&) noexcept;
    StagedReplacement& operator=(StagedReplacement&&) noexcept;

    // Writes `content` as the coming content of the file at `path` and flushes it. Fails as
    // ReplaceFileContent does, with nothing left behind and the same reasons.
    FileWriteResult Stage(const AnsiString& path, const AnsiString& content);
    // The same for the file `relative` of the storage `root`, looked up beneath it: a link
    // that stays inside is followed (the file it names is replaced, the link stays), one that
    // leads out fails with `outside` set. The file must still be the one `read` describes,
    // else it fails with `changedMeanwhile` set. The storage must stay open until Commit.
    FileWriteResult Stage(const StorageRoot& root, const AnsiString& relative,
                          const AnsiString& content, const FileIdentity& read);
    // True between a successful Stage and Commit or Discard.
    bool Staged() const;
    // Whether the file to be replaced is still the file that was read (where Stage was told
    // which) and holds exactly `content` now, looked at anew; false when it cannot be read or
    // nothing is staged. Where the platform may, the file looked at stays open until Commit or
    // Discard, so that the rename does not wait for the old file to be freed on the disk.
    bool TargetHolds(const AnsiString& content) const;
    // Puts the staged content in the file's place, all at once. Where `flushes` is given, the
    // flush of the file's folder that makes the rename durable, the removal of the emptied
    // staging folder and the freeing of the replaced file are left to it. On a failure the
    // file is as it was and the staged content is gone.
    FileWriteResult Commit(FolderFlushes* flushes = nullptr);
    // Removes the staged content; the file is left as it is.
    void Discard();

    // What is staged, as the platform keeps it. FreeState is defined beside it, so that the
    // members which never look inside are written once for both platforms.
    struct State;
    struct FreeState {
        void operator()(State* state) const;
    };
    using StatePointer = std::unique_ptr<State, FreeState>;

private:
    StatePointer state_;
};

// Why ReplaceFileContent would fail on the file at `path` as far as can be told without writing
// (the file or its folder may not be written by this process); empty when nothing stands in
// the way.
AnsiString ReplaceFileProblem(const AnsiString& path);

// Whether the folder at `path` can be listed; where it cannot (it does not exist, is no folder,
// or may not be read), the cause in the operating system's words such as "No such file or
// directory".
Status CanListFolder(const AnsiString& path);

// Makes the folder `path` (its parent must exist), hidden from listings: on Linux by a name
// that starts with "." (the caller's part), on Windows also by the hidden attribute. A folder
// already there is kept and hidden too. Gives false with `reason` in the system's words when it
// cannot be made, or something that is not a folder has the name.
bool MakeHiddenFolder(const AnsiString& path, AnsiString& reason);

// Removes the file at `path` (a link itself, not what it points to); false when nothing was
// removed.
bool RemoveFile(const AnsiString& path);

// The absolute path of what `path` names with every symbolic link resolved (on Windows also
// junctions, and the file system's spelling of each name); empty when it cannot be resolved,
// such as when nothing is there.
AnsiString RealPath(const AnsiString& path);

// Full path of the running executable as the operating system reports it; empty when it cannot
// tell.
AnsiString ExecutablePath();

// `path` with a drive-relative start ("Z:", "Z:games" on Windows) resolved against that drive's
// current folder, as Windows resolves it, so that a delimiter appended to it keeps its meaning;
// "Z:" never becomes the drive's root "Z:\". Any other path as it stands (on Linux every path).
AnsiString ResolveDriveRelative(const AnsiString& path);

}  // namespace tarnwick
