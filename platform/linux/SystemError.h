#pragma once

#include "base/AnsiString.h"
#include "base/Result.h"

namespace tarnwick {

// The one place where an error code of the system (errno) becomes a failure of the tool.

// What kind of failure `error` is.
FailureKind FailureKindOf(int error);

// The system's words for `error`; a full disk reads "the disk is full", as the tool's other
// messages say it.
AnsiString SystemErrorText(int error);

// `error` as a failure: its kind and the system's words.
Failure SystemFailure(int error);

}  // namespace tarnwick
