#include "text/Format.h"

#include <string>

namespace tarnwick {

namespace {

AnsiString Substitute(const AnsiString& pattern, const char* directive, const AnsiString& text) {
    AnsiString result = pattern;
    const std::size_t at = result.find(directive);
    if (at != AnsiString::npos) {
        result.replace(at, 2, text);
    }
    return result;
}

}  // namespace

AnsiString Format(const AnsiString& pattern, const AnsiString& text) {
    return Substitute(pattern, "%s", text);
}

AnsiString Format(const AnsiString& pattern, int number) {
    return Substitute(pattern, "%d", std::to_string(number));
}

AnsiString Fill(const AnsiString& pattern, std::initializer_list<AnsiString> values) {
    AnsiString line;
    std::size_t from = 0;
    for (const AnsiString& value : values) {
        std::size_t at = from;
        while ((at = pattern.find('%', at)) != AnsiString::npos && at + 1 < pattern.size() &&
               pattern[at + 1] != 's' && pattern[at + 1] != 'd') {
            ++at;
        }
        if (at == AnsiString::npos || at + 1 >= pattern.size()) {
            break;
        }
        line.append(pattern, from, at - from);
        line += value;
        from = at + 2;
    }
    line.append(pattern, from, AnsiString::npos);
    return line;
}

}  // namespace tarnwick
