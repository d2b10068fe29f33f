#pragma once

#include <cstddef>

#include "base/AnsiString.h"

namespace tarnwick {

// Number of bytes of the character that starts at byte `pos` of `text`: 2 for the lead byte of a
// double-byte character of the code page (when its second byte is there), 1 otherwise. Text is
// stepped with this wherever a byte might be taken for a delimiter, so that the second byte of a
// double-byte character never is. Gives 1 past the end.
std::size_t CharLength(const AnsiString& text, std::size_t pos);

// Number of bytes of the character that starts at byte `pos` of a file name, as the system's
// directory search counts characters: on Linux one UTF-8 sequence (the byte and the continuation
// bytes that follow it), on Windows the same where the ANSI code page is UTF-8, and what
// CharLength gives in any other. Gives 1 past the end.
std::size_t NameCharLength(const AnsiString& name, std::size_t pos);

}  // namespace tarnwick
