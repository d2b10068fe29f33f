#pragma once

#include <memory>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/StorageRoot.h"

namespace tarnwick {

class FolderFlushes;

// Replaces the content of the existing file at `path` with `content`, all or nothing: the new
// content is written beside the file, flushed to disk and renamed over it, keeping its permission
// bits and, where the process may, its owner; a symbolic link is followed and stays a link. Fails
// when the file is missing, read-only (no write bit at all, also for the superuser) or not
// writable by the process, when its folder is not writable, or when any step fails; the old file
// is then left exactly as it was, nothing written beside it remains, and the result says why
// ("Permission denied", "the folder \"Alpha\" is not writable", "the disk is full": DiskFull).
Status ReplaceFileContent(const AnsiString& path, const AnsiString& content);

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
    Status Stage(const AnsiString& path, const AnsiString& content);
    // The same for the file `relative` of the storage `root`, looked up beneath it: a link
    // that stays inside is followed (the file it names is replaced, the link stays), one that
    // leads out fails as LeadsOutside. The file must still be the one `read` describes, else it
    // fails as ChangedMeanwhile. The storage must stay open until Commit.
    Status Stage(const StorageRoot& root, const AnsiString& relative, const AnsiString& content,
                 const FileIdentity& read);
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
    Status Commit(FolderFlushes* flushes = nullptr);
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

// Whether ReplaceFileContent would succeed on the file at `path` as far as can be told without
// writing; where not, why (the file or its folder may not be written by this process).
Status CanReplaceFile(const AnsiString& path);

}  // namespace tarnwick
