#include "platform/CodePage.h"

#include <windows.h>

namespace tarnwick {

std::size_t CharLength(const AnsiString& text, std::size_t pos) {
    if (pos + 1 < text.size() && ::IsDBCSLeadByte(static_cast<BYTE>(text[pos]))) {
        return 2;
    }
    return 1;
}

}  // namespace tarnwick
