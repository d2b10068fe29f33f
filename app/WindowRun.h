#pragma once

#include <exception>

#include "app/LogBatcher.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

// How a window's run, a recovery pass or an undo, ended.
struct RunEnd {
    std::exception_ptr failure;  // the exception that ended it, if one did
    bool undoable = false;       // the storage has a pass to undo now
};

// Runs a recovery pass with `settings` or, with `undo`, the undo of the newest pass over
// settings.RootPath, on the calling thread, which it lowers in priority so that a window's
// thread beside it answers at once. Its lines go to `batches`; the caller flushes what is left.
// A pass that changed files has just journaled one to undo; after anything else the journals
// tell, and a journal folder that cannot be read leaves Undo to say what is wrong. A storage that
// another run is writing is no failure: the log says who holds it. Never raises.
RunEnd RunForWindow(const PassSettings& settings, bool undo, LogBatcher& batches);

}  // namespace tarnwick
