#include "platform/ProcessMemory.h"

namespace tarnwick {

// The system's heap gives large blocks back by itself.
void ReturnFreedMemoryToTheSystem() {}

}  // namespace tarnwick
