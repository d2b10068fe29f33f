#pragma once

#include <exception>

#include "platform/AnsiString.h"

namespace tarnwick {

// The caption of the program's task-bar entry and of every message box it shows.
inline constexpr const char* ApplicationTitle = "Tarnwick";

// The message of a caught exception: an Exception's own message; "Out of memory" for exhausted
// memory, which the platform reports as std::bad_alloc; empty for anything else, which the
// display then shows as a box without text.
AnsiString ExceptionMessage(std::exception_ptr exception);

// The text that the exception display shows for `message`: "." is appended when the message is
// not empty and its last character has a higher code than "."; a message that ends in ".", a
// blank or a character of lower code (such as "!", "," or ")") is shown unchanged.
AnsiString ExceptionDisplayText(const AnsiString& message);

}  // namespace tarnwick
