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

}  // namespace tarnwick
