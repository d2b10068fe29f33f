/*
 * Answers with a fixed reading on Windows, asking the system nothing.
 */
#include "platform/ExecReading.h"

namespace tarnwick {

ExecReading SystemExecReading() {
    return ExecReading::Raw;
}

}  // namespace tarnwick
