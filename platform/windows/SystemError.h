#pragma once

#include <windows.h>

#include "base/AnsiString.h"
#include "base/Result.h"

namespace tarnwick {

// The one place where an error code of the system becomes a failure of the tool.

// What kind of failure `error` is.
FailureKind FailureKindOf(DWORD error);

// The system's text for the error code `error`, without the final period and line break;
// "error N" when the system has none. A full disk reads "the disk is full", as the tool's other
// messages say it.
AnsiString SystemErrorText(DWORD error);

// The reason for `error` as the user is to read it. The causes met most are worded as on other
// systems, so that a message reads the same everywhere and in no other language than the rest
// of the text; the rest in the system's own words, English where it has them.
AnsiString SystemMessage(DWORD error);

// `error` as a failure: its kind and SystemMessage's words.
Failure SystemFailure(DWORD error);

}  // namespace tarnwick
