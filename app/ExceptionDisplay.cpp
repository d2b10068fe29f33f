#include "app/ExceptionDisplay.h"

#include <new>

#include "platform/Exception.h"

namespace tarnwick {

AnsiString ExceptionMessage(std::exception_ptr exception) {
    if (!exception) {
        return AnsiString();
    }
    try {
        std::rethrow_exception(exception);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (...) {
        return AnsiString();
    }
}

AnsiString ExceptionDisplayText(const AnsiString& message) {
    // Codes are compared unsigned, so that every byte of a multi-byte character counts as higher.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace tarnwick
