#pragma once

#include <windows.h>

#include "base/AnsiString.h"

namespace tarnwick {

// The text that `window` shows (a control's caption, an edit control's content); empty when it
// has none or cannot be read.
AnsiString WindowText(HWND window);

}  // namespace tarnwick
