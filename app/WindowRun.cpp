#include "app/WindowRun.h"

#include "platform/ThreadPriority.h"
#include "recovery/Undo.h"

namespace tarnwick {

RunEnd RunForWindow(const PassSettings& settings, bool undo, LogBatcher& batches) {
    LowerThreadPriority();
    RunEnd end;
    bool changed = false;
    try {
        if (undo) {
            RunUndo(settings.RootPath, batches);
        } else {
            const PassSummary summary = RunRecoveryPass(settings, batches);
            changed = summary.counts[static_cast<std::size_t>(Outcome::Changed)] > 0 &&
                      settings.KeepJournal;
        }
    } catch (...) {
        // No exception may cross to the window's thread as such: the window shows it.
        end.failure = std::current_exception();
    }
    try {
        end.undoable = changed || HasPassToUndo(settings.RootPath);
    } catch (...) {
        end.undoable = true;
    }
    return end;
}

}  // namespace tarnwick
