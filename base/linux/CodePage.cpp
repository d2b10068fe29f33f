#include "base/CodePage.h"

namespace tarnwick {

// UTF-8 never uses an ASCII byte inside a multi-byte character, so stepping byte by byte can
// never split a character at a delimiter.
std::size_t CharLength(const AnsiString& /*text*/, std::size_t /*pos*/) {
    return 1;
}

std::size_t NameCharLength(const AnsiString& name, std::size_t pos) {
    // File names are UTF-8 by convention. Bytes that are not valid UTF-8 still step forward,
    // each lead byte with whatever continuation bytes follow it.
    std::size_t end = pos + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - pos;
}

}  // namespace tarnwick
