#include "text/NameOrder.h"

#include <algorithm>

namespace tarnwick {

namespace {

unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

bool NameComesBefore(const AnsiString& a, const AnsiString& b) {
    const auto folded = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return FoldCase(x) == FoldCase(y); });
    if (folded.first != a.end() && folded.second != b.end()) {
        return FoldCase(*folded.first) < FoldCase(*folded.second);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

}  // namespace tarnwick
