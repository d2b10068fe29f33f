#pragma once

#include <windows.h>

#include "base/AnsiString.h"

namespace tarnwick {

// The system's text for the error code `error`, without the final period and line break;
// "error N" when the system has none. A full disk reads "the disk is full", as the tool's other
// messages say it.
AnsiString SystemErrorText(DWORD error);

}  // namespace tarnwick
