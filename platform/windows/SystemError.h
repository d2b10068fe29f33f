#pragma once

#include <windows.h>

#include "platform/AnsiString.h"

namespace tarnwick {

// The system's text for the error code `error`, without the final period and line break;
// "error N" when the system has none.
AnsiString SystemErrorText(DWORD error);

}  // namespace tarnwick
