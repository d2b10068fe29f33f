/*
 * Turns an exception that leaves an event handler into display text, taking it with
 * current_exception inside the catch block, where it is still set.
 */
#include "app/EventHandler.h"

#include <exception>

#include "text/ExceptionMessage.h"
#include "text/ExceptionText.h"

namespace tarnwick {

void RunEventHandler(const std::function<void()>& handler,
                     const std::function<void(const AnsiString& text)>& show) {
    try {
        handler();
    } catch (...) {
        show(ExceptionDisplayText(ExceptionMessage(std::current_exception())));
    }
}

}  // namespace tarnwick
