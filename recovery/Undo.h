#pragma once

#include <atomic>

#include "base/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/RecoveryMode.h"
#include "recovery/RecoveryPass.h"
#include "recovery/UndoSink.h"
#include "recovery/WriterLock.h"

namespace tarnwick {

// Reverts the newest journaled pass of `rootPath` (ending in PathDelim) that has not been undone:
// its entries newest first, each file that still holds exactly what the pass wrote getting the
// values back that it had, all or nothing, and only when the result is exactly what the file
// held before the pass. Every other file is left as it is, with a line. The undo keeps a journal
// of its own (unless `keepJournal` is false) and then marks the pass undone, so that the next
// undo goes one pass further back; a dry run reports and writes nothing. Raises
// EJournalException when its journal cannot be written and EIniFileException "Unable to write
// to <path>" when a file cannot be; the pass is then not marked, and the next undo completes it.
// What it finds goes to `sink` as it goes. An undo that writes holds the storage's lock for its
// whole run (raising EStorageBusy, or Exception when it cannot be locked, before it reads a
// journal) and first removes what a killed run left staged; each file is looked up beneath the
// storage, and is replaced only while it is still the file read and holds what was read, else
// left alone as ChangedSince. A journal folder that is a link or no folder raises Exception
// "cannot read the undo journal: <problem>". The journal is gone through as a stream, never
// held whole. `jobs` files may be read, checked and their old content staged at the same time,
// as a pass does with its jobs: with 1 the undo does one file after the other on the calling
// thread alone; with more, what the sink is told, what the files hold and what the journals
// hold afterwards are the same.
// `stopRequested` (none: the undo cannot be stopped) is asked before each file is taken up; once
// it is true, no further file is read or staged, and the undo ends after the file in hand: the
// files restored are the first ones of its order, each told and in the undo's journal, nothing
// staged is left, the result says `stopped` and the pass is not marked undone, so that the next
// undo restores the rest and finds those as before the pass already. It may be set from another
// thread or a signal handler.
UndoResult RunUndo(const AnsiString& rootPath, UndoSink& sink,
                   RecoveryMode mode = RecoveryMode::Repair, bool keepJournal = true,
                   const WriterLockSettings& lock = {}, int jobs = kDefaultJobs,
                   const std::atomic<bool>* stopRequested = nullptr);

// Whether `rootPath` has a journaled pass that an undo would take up: one not undone yet, or a
// journal that cannot be read (the undo then says why). Journals of undos, and of runs that
// a crash left empty, are passed over as the undo passes over them.
bool HasPassToUndo(const AnsiString& rootPath);

// Lists the journaled runs of `rootPath`, oldest first: time, kind, mask, number of changes and
// whether a pass was undone. Gives false when a journal among them cannot be used.
bool ListHistory(const AnsiString& rootPath, ActivityLog& log);

}  // namespace tarnwick
