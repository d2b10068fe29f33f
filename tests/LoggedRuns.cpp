/*
 * Lets tests run a pass or an undo straight into an ActivityLog, by putting a sink that writes to
 * the log in front of the functions that do the work.
 */
#include "LoggedRuns.h"

#include "recovery/ActivityLogSink.h"
#include "recovery/RecoveryPass.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode) {
    ActivityLogSink sink(log);
    PassSettings settings;
    settings.RootPath = rootPath;
    settings.FileMask = fileMask;
    settings.Mode = mode;
    // Settings and a sink as arguments select the other overload, so this is no recursion.
    return RunRecoveryPass(settings, sink).recovered;
}

UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log, RecoveryMode mode,
                   bool keepJournal, const WriterLockSettings& lock, int jobs,
                   const std::atomic<bool>* stopRequested) {
    UndoLogSink sink(log);
    return RunUndo(rootPath, sink, mode, keepJournal, lock, jobs, stopRequested);
}

}  // namespace tarnwick
