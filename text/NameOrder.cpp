#include "text/NameOrder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarnwick {

namespace {

unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// Eight bytes of `name` from `from` on, folded as NameComesBefore folds them, as a number whose
// order is theirs; past its end, zero bytes. A name that ends there thus comes before one that
// goes on with the same bytes, as it does in NameComesBefore.
std::uint64_t FoldedWord(const AnsiString& name, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t at = from; at < from + 8; ++at) {
        word = (word << 8) | (at < name.size() ? FoldCase(name[at]) : 0U);
    }
    return word;
}

// The first bytes of a name, folded, held beside its place in the list. Names that fold alike in
// them are common ("The Legend of ..."), so they are as many as a cache line's half holds.
struct SortKey {
    std::uint64_t words[3];  // bytes 0 to 23, folded, eight to a word
    std::size_t index;       // of the name
};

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

void SortByName(std::vector<AnsiString>& names) {
    std::vector<SortKey> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const AnsiString& name = names[i];
        keys.push_back({{FoldedWord(name, 0), FoldedWord(name, 8), FoldedWord(name, 16)}, i});
    }
    // Keys that differ decide as NameComesBefore would: the first byte in which they differ is
    // the first folded byte in which the names differ, or the end of the shorter name. Only
    // equal keys need the names.
    std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) {
        for (std::size_t word = 0; word < 3; ++word) {
            if (a.words[word] != b.words[word]) {
                return a.words[word] < b.words[word];
            }
        }
        return NameComesBefore(names[a.index], names[b.index]);
    });
    // The names move to their places in cycles, each slot once, so that no second list of them
    // is ever held: at 100,000 names that would be some 3 MiB more at the pass's start.
    constexpr std::size_t kPlaced = static_cast<std::size_t>(-1);
    for (std::size_t first = 0; first < keys.size(); ++first) {
        if (keys[first].index == kPlaced) {
            continue;
        }
        AnsiString held = std::move(names[first]);
        std::size_t at = first;
        for (;;) {
            const std::size_t from = std::exchange(keys[at].index, kPlaced);
            if (from == first) {
                names[at] = std::move(held);
                break;
            }
            names[at] = std::move(names[from]);
            at = from;
        }
    }
}

}  // namespace tarnwick
