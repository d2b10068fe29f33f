/*
 * Puts values into text patterns. The functions for a single value share a helper that replaces
 * the first directive, while Fill walks its pattern from left to right and appends to a separate
 * line, so inserted text is never searched.
 */
#include "text/Format.h"

#include <string>

namespace tarnwick {

namespace {

// The line is put together in one piece: the pattern's copy and a splice would each take memory.
void SubstituteInto(AnsiString& line, std::string_view pattern, std::string_view directive,
                    std::string_view text) {
    // Neither view may point into `line`, whose characters go here before the views are read.
    line.clear();
    const std::size_t at = pattern.find(directive);
    if (at == std::string_view::npos) {
        line.append(pattern);
        return;
    }
    line.reserve(pattern.size() - directive.size() + text.size());
    line.append(pattern.substr(0, at));
    line.append(text);
    line.append(pattern.substr(at + directive.size()));
}

}  // namespace

AnsiString Format(std::string_view pattern, std::string_view text) {
    AnsiString line;
    SubstituteInto(line, pattern, "%s", text);
    return line;
}

void FormatInto(AnsiString& line, std::string_view pattern, std::string_view text) {
    SubstituteInto(line, pattern, "%s", text);
}

AnsiString Format(std::string_view pattern, int number) {
    AnsiString line;
    SubstituteInto(line, pattern, "%d", std::to_string(number));
    return line;
}

AnsiString Fill(const AnsiString& pattern, std::initializer_list<AnsiString> values) {
    AnsiString line;
    std::size_t from = 0;
    for (const AnsiString& value : values) {
        std::size_t at = from;
        // A "%" that starts no directive is stepped over and stays as text: in "5% of %s" the
        // search passes index 1 and stops at 6.
        while ((at = pattern.find('%', at)) != AnsiString::npos && at + 1 < pattern.size() &&
               pattern[at + 1] != 's' && pattern[at + 1] != 'd') {
            ++at;
        }
        // Values left over once the directives run out are dropped.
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
