/*
 * Names the Desktop reading as the one used on Linux.
 */
#include "platform/ExecReading.h"

namespace tarnwick {

ExecReading SystemExecReading() {
    return ExecReading::Desktop;
}

}  // namespace tarnwick
