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
            RunUndo(settings.RootPath, batches, RecoveryMode::Repair, true, settings.Lock,
                    settings.Jobs);
        } else {
            const PassSummary summary = RunRecoveryPass(settings, batches);
            changed = summary.counts[static_cast<std::size_t>(Outcome::Changed)] > 0 &&
                      settings.KeepJournal;
        }
    } catch (const EStorageBusy& e) {
        // Another run holds the storage: no error of this window's, so the log says so and the
        // window stays ready for another try. A pass has told its sink already.
        if (undo) {
            batches.AddLine(e.Message());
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
