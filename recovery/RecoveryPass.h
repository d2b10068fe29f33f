#pragma once

#include <atomic>

#include "base/AnsiString.h"
#include "recovery/IniFile.h"
#include "recovery/OutcomeSink.h"
#include "recovery/PassSettings.h"

namespace tarnwick {

// One recovery pass over the game folders of the storage: each folder's desktop entry file is
// checked and, where its archive path is stale, repaired to the first archive that matches the
// mask. Each folder's outcome goes to `sink` in the storage's order. Gives what the pass did.
// A storage that cannot be listed raises Exception "cannot read the games storage "<root>":
// <cause>"; a repair whose storage another run is writing raises EStorageBusy, and one whose
// storage cannot be locked Exception "cannot lock the games storage: <reason>", before any
// folder is seen; a file that cannot be written (unless KeepGoing) raises EIniFileException with
// the failure's message, after which no later folder's file has changed (what was staged for them
// is gone); a journal line that cannot be written raises EJournalException "cannot keep the undo
// journal: <reason>", KeepGoing or not, and its file and every later one are left as they are.
// The sink has been told the end in each case; every rewrite is on disk on return, and the
// pass's journal holds a line for each file it changed and for no other. At the end the journal
// folder keeps the newest journals only. A repair first removes, folder by folder, what a run
// that was killed left staged. A launcher that changed between its read and its rewrite is
// left as it is (ChangedDuring) and, unless KeepGoing, ends the pass as a failed write does.
PassSummary RunRecoveryPass(const PassSettings& settings, OutcomeSink& sink);

}  // namespace tarnwick
