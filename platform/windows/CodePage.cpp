#include "platform/CodePage.h"

#include <windows.h>

namespace tarnwick {

std::size_t CharLength(const AnsiString& text, std::size_t pos) {
    if (pos + 1 < text.size() && ::IsDBCSLeadByte(static_cast<BYTE>(text[pos]))) {
        return 2;
    }
    return 1;
}

std::size_t NameCharLength(const AnsiString& name, std::size_t pos) {
    // The directory search compares the name in UTF-16, where each character of the ANSI code
    // page is one unit.
    return CharLength(name, pos);
}

}  // namespace tarnwick
