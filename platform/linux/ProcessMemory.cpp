/*
 * Hands free memory of the C heap back to the kernel.
 */
#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace tarnwick {

void ReturnFreedMemoryToTheSystem() {
    ::malloc_trim(0);
}

}  // namespace tarnwick
