/*
 * Puts the calling thread below normal priority, ignoring any failure.
 */
#include "platform/ThreadPriority.h"

#include <windows.h>

namespace tarnwick {

void LowerThreadPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace tarnwick
