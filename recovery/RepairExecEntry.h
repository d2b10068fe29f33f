#pragma once

#include <functional>

#include "platform/AnsiString.h"
#include "platform/FileSystem.h"
#include "recovery/FolderOutcome.h"

namespace tarnwick {

enum class RecoveryMode {
    Repair,  // rewrite stale paths and save the files
    DryRun,  // report what a repair would change, and write nothing
};

// What every repair of one pass shares.
struct RecoveryContext {
    AnsiString RootPath;  // the games storage, ending in PathDelim
    AnsiString FileMask;  // wildcard that names a game archive
    RecoveryMode Mode = RecoveryMode::Repair;
};

// Checks the Exec value of one game folder's desktop entry file and, where the archive path in
// it names no file, plans its rewrite to the first file of the folder that matches the mask.
// Only reads: a planned rewrite is Outcome::Changed with the new content in the outcome, to be
// saved by CommitRewrite (in a dry run: WouldChange, or WouldFail where the file or its folder
// may not be written). `folder` is the folder's name; `desktopEntry` the storage-relative path
// of its desktop entry file, which exists. The value read is the last Exec of the
// "Desktop Entry" group, the one the desktop launches; every Exec of that group and of the
// "Desktop Action" groups that holds the same stale path is rewritten along with it.
FolderOutcome InspectExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                               const RecoveryContext& context);

// Saves the rewrite that InspectExecEntry planned in `outcome` (kind Changed), replacing the
// file all at once. When it cannot be saved the file is as it was, and `outcome` becomes
// WriteFailed with the message "Unable to write to <file>: <cause>" in its error.
void CommitRewrite(FolderOutcome& outcome, const RecoveryContext& context);

// The first half of CommitRewrite, which may run ahead: the new content that InspectExecEntry
// planned in `outcome` (kind Changed) is written and flushed, not yet in the file's place.
// Gives nothing staged when that fails; the file is then as it was.
StagedReplacement StageRewrite(const FolderOutcome& outcome, const RecoveryContext& context);

// How the second half of a staged rewrite went.
enum class StagedCommit {
    Committed,    // the file holds the new content
    Failed,       // `outcome` has become WriteFailed, as in CommitRewrite
    FileChanged,  // the file no longer holds the content read, and was left as it is
};

// Puts the rewrite that StageRewrite staged for `outcome` in the file's place, but only while
// the file still holds, byte for byte, the content that InspectExecEntry read; else the staged
// content is discarded. Just before the file is replaced, `beforeCommit` is asked (it records
// the change in the journal); when it gives false, it has made `outcome` WriteFailed and
// nothing is replaced. The flush of the file's folder is left to `flushes`.
StagedCommit CommitStagedRewrite(FolderOutcome& outcome, StagedReplacement& staged,
                                 const RecoveryContext& context, FolderFlushes& flushes,
                                 const std::function<bool(FolderOutcome&)>& beforeCommit);

// InspectExecEntry, then CommitRewrite where it planned a rewrite.
FolderOutcome RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                              const RecoveryContext& context);

}  // namespace tarnwick
