#include "text/VisibleText.h"

#include <cstddef>

#include "base/CodePage.h"

namespace tarnwick {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsC0OrDelete(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// True when a C1 control in UTF-8 (C2 80 to C2 9F) starts at `i`; in a code page where C2 leads
// a double-byte character, that character is meant.
bool IsC1At(const AnsiString& text, std::size_t i) {
    return i + 1 < text.size() && CharLength(text, i) == 1 &&
           static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when `letter` and `digits` hex digits stand at `i`.
bool HexEscapeAt(const AnsiString& text, std::size_t i, char letter, std::size_t digits) {
    if (i + digits >= text.size() || text[i] != letter) {
        return false;
    }
    for (std::size_t d = 1; d <= digits; ++d) {
        if (!IsHexDigit(text[i + d])) {
            return false;
        }
    }
    return true;
}

// True when what stands at `i` would read as an escape after a backslash, as it stands or once
// shown.
bool ReadsAsEscape(const AnsiString& text, std::size_t i) {
    return IsC0OrDelete(text[i]) || IsC1At(text, i) || HexEscapeAt(text, i, 'x', 2) ||
           HexEscapeAt(text, i, 'u', 4);
}

// True when the character at `i` is shown as it stands: no control character, no backslash.
bool ShownAsItIs(const AnsiString& text, std::size_t i) {
    const char c = text[i];
    return !IsC0OrDelete(c) && c != '\\' &&
           (static_cast<unsigned char>(c) != 0xC2 || !IsC1At(text, i));
}

void AppendHex(unsigned char byte, AnsiString& shown) {
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 0x0F];
}

}  // namespace

AnsiString VisibleText(const AnsiString& text) {
    AnsiString shown;
    AppendVisibleText(text, shown);
    return shown;
}

void AppendVisibleText(const AnsiString& text, AnsiString& shown) {
    shown.reserve(shown.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (IsC0OrDelete(c)) {
            shown += "\\x";
            AppendHex(static_cast<unsigned char>(c), shown);
            ++i;
        } else if (IsC1At(text, i)) {
            shown += "\\u00";
            AppendHex(static_cast<unsigned char>(text[i + 1]), shown);
            i += 2;
        } else if (c == '\\') {
            std::size_t end = i;
            while (end < text.size() && text[end] == '\\') {
                ++end;
            }
            const bool before = end < text.size() && ReadsAsEscape(text, end);
            shown.append((end - i) * (before ? 2 : 1), '\\');
            i = end;
        } else {
            // The second byte of a double-byte character is never taken for a backslash. A run
            // of characters shown as they are goes in at once: most text is all of one run.
            std::size_t end = i + CharLength(text, i);
            while (end < text.size() && ShownAsItIs(text, end)) {
                end += CharLength(text, end);
            }
            shown.append(text, i, end - i);
            i = end;
        }
    }
}

}  // namespace tarnwick
