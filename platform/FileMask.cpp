#include "platform/FileMask.h"

namespace tarnwick {

namespace {

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Position after the character that starts at `pos`.
std::size_t NextChar(const AnsiString& text, std::size_t pos) {
    ++pos;
    while (pos < text.size() && IsContinuationByte(text[pos])) {
        ++pos;
    }
    return pos;
}

bool Glob(const AnsiString& name, const AnsiString& mask) {
    // Greedy matching that returns to the last "*" on a mismatch: linear in practice, and never
    // worse than the product of the two lengths.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = AnsiString::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            n = NextChar(name, n);
        } else if (m < mask.size() && FoldCase(mask[m]) == FoldCase(name[n])) {
            ++m;
            ++n;
        } else if (starMask != AnsiString::npos) {
            m = starMask + 1;
            n = NextChar(name, starName);
            starName = n;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
    if (Glob(name, mask)) {
        return true;
    }
    // A name without extension also matches the mask without its final "." and "*"s.
    const std::size_t tail = mask.find_last_not_of('*');
    return tail != AnsiString::npos && mask[tail] == '.' && name.find('.') == AnsiString::npos &&
           Glob(name, mask.substr(0, tail));
}

}  // namespace tarnwick
