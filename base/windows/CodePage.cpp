#include "base/CodePage.h"

#include <windows.h>

namespace tarnwick {

namespace {

// Whether the process's ANSI code page is UTF-8, as the programs' manifest asks for.
bool Utf8CodePage() {
    static const bool utf8 = ::GetACP() == CP_UTF8;
    return utf8;
}

}  // namespace

std::size_t CharLength(const AnsiString& text, std::size_t pos) {
    // UTF-8 never uses an ASCII byte inside a multi-byte character; a double-byte code page
    // does, in the second byte.
    if (!Utf8CodePage() && pos + 1 < text.size() &&
        ::IsDBCSLeadByte(static_cast<BYTE>(text[pos]))) {
        return 2;
    }
    return 1;
}

std::size_t NameCharLength(const AnsiString& name, std::size_t pos) {
    if (!Utf8CodePage()) {
        // A character of an ANSI code page is one UTF-16 unit, as names count them.
        return CharLength(name, pos);
    }
    // One UTF-8 sequence: the byte and the continuation bytes that follow it.
    std::size_t end = pos + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - pos;
}

}  // namespace tarnwick
