#pragma once

#include <atomic>

#include "base/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/PassSettings.h"
#include "recovery/RecoveryMode.h"
#include "recovery/Undo.h"
#include "recovery/WriterLock.h"

namespace tarnwick {

// The pass over `rootPath` with its lines in `log`, as the activity log renders them, and
// otherwise the settings a pass has unless told. Gives the number of paths recovered (or, in a
// dry run, that would be).
int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode = RecoveryMode::Repair);

// The undo with its lines in `log`, as the activity log renders them.
UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log,
                   RecoveryMode mode = RecoveryMode::Repair, bool keepJournal = true,
                   const WriterLockSettings& lock = {}, int jobs = kDefaultJobs,
                   const std::atomic<bool>* stopRequested = nullptr);

}  // namespace tarnwick
