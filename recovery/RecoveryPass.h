#pragma once

#include "platform/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// One recovery pass over the game folders of `rootPath` (which ends in PathDelim): each folder's
// desktop entry file is checked and, where its archive path is stale, repaired to the first
// archive that matches `fileMask`. Every step goes to `log`, and a summary line ends it. Gives
// the number of paths recovered (or, in a dry run, that would be). Lets through the
// EIniFileException of a file that cannot be written, which ends the pass without a summary.
int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode = RecoveryMode::Repair);

}  // namespace tarnwick
