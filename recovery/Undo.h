#pragma once

#include "platform/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// What an undo did.
struct UndoResult {
    int restored = 0;     // files given their old content back (in a dry run: that would be)
    int leftAlone = 0;    // files left as they are: changed since, gone, outside the storage...
    bool failed = false;  // something was left undone: the run's exit status is 1
};

// Reverts the newest journaled pass of `rootPath` (ending in PathDelim) that has not been undone:
// its entries newest first, each file that still holds exactly what the pass wrote getting the
// values back that it had, all or nothing, and only when the result is exactly what the file
// held before the pass. Every other file is left as it is, with a line. The undo keeps a journal
// of its own (unless `keepJournal` is false) and then marks the pass undone, so that the next
// undo goes one pass further back; a dry run reports and writes nothing. Raises
// EJournalException when its journal cannot be written and EIniFileException "Unable to write
// to <path>" when a file cannot be; the pass is then not marked, and the next undo completes it.
UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log,
                   RecoveryMode mode = RecoveryMode::Repair, bool keepJournal = true);

// Lists the journaled runs of `rootPath`, oldest first: time, kind, mask, number of changes and
// whether a pass was undone. Gives false when a journal among them cannot be used.
bool ListHistory(const AnsiString& rootPath, ActivityLog& log);

}  // namespace tarnwick
