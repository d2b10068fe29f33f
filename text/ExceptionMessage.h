#pragma once

#include <exception>

#include "base/AnsiString.h"

namespace tarnwick {

// The message with which the exception display shows a caught exception: an Exception's own
// message; "Out of memory" for exhausted memory, which C++ reports as std::bad_alloc; empty for
// anything else, which then gives a box without text. Empty for a null pointer too.
AnsiString ExceptionMessage(std::exception_ptr exception);

}  // namespace tarnwick
