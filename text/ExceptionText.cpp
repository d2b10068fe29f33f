#include "text/ExceptionText.h"

namespace tarnwick {

AnsiString ExceptionDisplayText(const AnsiString& message) {
    // Compared as unsigned bytes, so that a message ending in a non-ASCII character gets its ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace tarnwick
