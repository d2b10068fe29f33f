#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The text with which an exception's message is shown to the user: a "." is appended when the
// message is not empty and its last character has a higher code than "."; a message that ends
// in ".", a blank or a character of lower code (such as "!", "," or ")") is shown unchanged.
AnsiString ExceptionDisplayText(const AnsiString& message);

}  // namespace tarnwick
