#pragma once

#include "platform/AnsiString.h"
#include "recovery/ActivityLog.h"

namespace tarnwick {

enum class RecoveryMode {
    Repair,  // rewrite stale paths and save the files
    DryRun,  // report what a repair would change, and write nothing
};

// What every repair of one pass shares.
struct RecoveryContext {
    const AnsiString& RootPath;  // the games storage, ending in PathDelim
    const AnsiString& FileMask;  // wildcard that names a game archive
    ActivityLog& Log;
    RecoveryMode Mode;
};

// Checks the Exec value of one game folder's desktop entry file and, where the archive path in
// it names no file, rewrites it to the first file of the folder that matches the mask and saves
// the file. `folder` is the folder's name; `desktopEntry` the storage-relative path of its
// desktop entry file, which exists. The folder's "Processing" line is the log's last line when
// this is called; every outcome is logged after it. Gives true when it rewrote the value (in a
// dry run: when it would have), false for every other outcome. Lets through the
// EIniFileException of a file that cannot be written, after which the file is as it was.
bool RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                     const RecoveryContext& context);

}  // namespace tarnwick
