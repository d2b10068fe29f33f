/*
 * Refuses a closed folder before the platform's own locking in TakeIn is reached.
 */
#include "platform/StorageLock.h"

namespace tarnwick {

std::unique_ptr<StorageLock> StorageLock::TryTake(const OwnFolder& folder, const AnsiString& name,
                                                  State& state, AnsiString& text) {
    // Both are reset first, so that nothing left from a caller's earlier try passes for this one's
    // result.
    state = State::Failed;
    text.clear();
    if (!folder.IsOpen()) {
        text = "the folder of the lock is missing";
        return nullptr;
    }
    return TakeIn(folder, name, state, text);
}

}  // namespace tarnwick
