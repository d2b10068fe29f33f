#include "platform/ThreadFileTable.h"

namespace tarnwick {

// The handles of a process are the process's: no thread has a table of its own.
bool KeepOwnFileTable() {
    return false;
}

}  // namespace tarnwick
