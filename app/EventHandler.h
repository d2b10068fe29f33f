#pragma once

#include <functional>

#include "base/AnsiString.h"

namespace tarnwick {

// Runs `handler`, one of a window's event handlers. An exception that leaves it ends it, goes no
// further (no exception may cross the frames of a window system that called the handler), and
// `show` gets the text with which the exception display shows it: its message, with "."
// appended by the usual rule; no text for an exception outside the Exception family.
void RunEventHandler(const std::function<void()>& handler,
                     const std::function<void(const AnsiString& text)>& show);

}  // namespace tarnwick
