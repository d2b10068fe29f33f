#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "base/AnsiString.h"
#include "platform/FolderFlushes.h"
#include "platform/StorageRoot.h"
#include "recovery/EPassStopped.h"
#include "recovery/FolderOutcome.h"
#include "recovery/IniFile.h"
#include "recovery/RecoveryMode.h"

namespace tarnwick {

// What every repair of one pass shares.
struct RecoveryContext {
    AnsiString RootPath;  // the games storage, ending in PathDelim
    AnsiString FileMask;  // wildcard that names a game archive
    RecoveryMode Mode = RecoveryMode::Repair;
    // The storage opened, through which every file is looked up beneath RootPath; it must be
    // given, and stay open while the context is used.
    const StorageRoot* Root = nullptr;
    // Asked again and again during the work on one folder: when true, that work ends with
    // EPassStopped. May be set from another thread or a signal handler.
    const std::atomic<bool>* StopRequested = nullptr;
    // A desktop entry file larger than this is not read: its outcome is TooLarge.
    std::size_t DesktopEntryLimit = kDesktopEntryLimit;
    // A repair after a run that did not end (killed, or its machine gone) first removes what
    // that run may have left staged in each folder.
    bool SweepStaged = false;
};

// One game folder's desktop entry file as InspectExecEntry left it: what was found and, where
// that is a rewrite to be saved (Changed), the file as read with the rewrite planned in it.
struct InspectedEntry {
    FolderOutcome outcome;
    std::unique_ptr<TIniFile> file;  // only for a rewrite to be saved
};

// Checks the Exec value of one game folder's desktop entry file and, where the archive path in
// it names no file, plans its rewrite to the first file of the folder that matches the mask.
// Only reads: a planned rewrite is Outcome::Changed with the new content in the outcome and the
// file read, through which CommitRewrite saves it (in a dry run: WouldChange, or WouldFail where
// the file or its folder may not be written, and no file). `folder` is the folder's name;
// `desktopEntry` the storage-relative path of its desktop entry file by the folder's name
// without its last extension; where that is missing, the file named after the whole folder name
// ("Dr. Mario/Dr. Mario.desktop") is taken in its place (desktopEntryByFullName). Where neither
// is there or it is no regular file, the outcome is NoDesktopEntry; one larger than the
// context's limit is TooLarge, and one that cannot be read (locked, no permission, a disk error)
// is ReadFailed with the system's words in its error. Where the file, its folder or the archive
// path leads out of the storage through a link, the outcome is LeadsOutside, and nothing of it
// is planned. The work takes time linear in the file's size, and raises EPassStopped within
// moments of a stop asked for through the context. The value read is the last Exec of the
// "Desktop Entry" group, the one the desktop launches; every Exec of that group and of the
// "Desktop Action" groups that holds the same stale path is rewritten along with it.
InspectedEntry InspectExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                                const RecoveryContext& context);

// Saves the rewrite that InspectExecEntry planned in `entry` (kind Changed), staged ahead or
// not, replacing the file all at once, only while it is still the file that was read and holds
// the bytes read: checked right before the rename. Where `flushes` is given, the flush of the
// file's folder is left to it. When it cannot be saved the file is as it was, and the outcome
// becomes WriteFailed with the message "Unable to write to <file>: <cause>" in its error;
// ChangedDuring where someone changed the file meanwhile; LeadsOutside where a link put on its
// way meanwhile leads out of the storage.
void CommitRewrite(InspectedEntry& entry, const RecoveryContext& context,
                   FolderFlushes* flushes = nullptr);

// The last step of CommitRewrite alone, for a rewrite staged ahead (TIniFile::Stage) whose file
// the caller has found StillAsRead right before: the staged content takes the file's place, and
// the outcome becomes what a failure makes of it, as in CommitRewrite.
void CommitStagedRewrite(InspectedEntry& entry, const RecoveryContext& context,
                         FolderFlushes& flushes);

// RepairExecEntry, the repair of one game folder's launcher: InspectExecEntry, then
// CommitRewrite where it planned a rewrite.
FolderOutcome RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                              const RecoveryContext& context);

}  // namespace tarnwick
