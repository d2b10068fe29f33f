#include "text/FileMask.h"

#include "base/CodePage.h"

namespace tarnwick {

namespace {

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the character at `m` of the mask, `length` bytes long, stands for the one at `n`
// of the name. Only single-byte characters fold: the second byte of a double-byte character
// can be an ASCII letter without being one.
bool SameCharacter(const AnsiString& mask, std::size_t m, std::size_t length,
                   const AnsiString& name, std::size_t n) {
    if (length == 1) {
        return NameCharLength(name, n) == 1 && FoldCase(mask[m]) == FoldCase(name[n]);
    }
    return NameCharLength(name, n) == length && mask.compare(m, length, name, n, length) == 0;
}

bool Glob(const AnsiString& name, const AnsiString& mask) {
    // Greedy matching that returns to the last "*" on a mismatch: linear in practice, and never
    // worse than the product of the two lengths.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = AnsiString::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        const std::size_t maskChar = m < mask.size() ? NameCharLength(mask, m) : 0;
        if (maskChar == 1 && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (maskChar == 1 && mask[m] == '?') {
            ++m;
            n += NameCharLength(name, n);
        } else if (maskChar != 0 && SameCharacter(mask, m, maskChar, name, n)) {
            m += maskChar;
            n += maskChar;
        } else if (starMask != AnsiString::npos) {
            m = starMask + 1;
            n = starName + NameCharLength(name, starName);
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
