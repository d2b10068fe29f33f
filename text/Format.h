#pragma once

#include <initializer_list>
#include <string_view>

#include "base/AnsiString.h"

namespace tarnwick {

// `pattern` with its first "%s" replaced by `text`, unchanged: no quoting, no escaping.
AnsiString Format(std::string_view pattern, std::string_view text);

// Format(pattern, text) in `line`, whose former content goes and whose memory is kept: a line
// made again and again costs no new memory.
void FormatInto(AnsiString& line, std::string_view pattern, std::string_view text);

// `pattern` with its first "%d" replaced by `number` in signed decimal.
AnsiString Format(std::string_view pattern, int number);

// `pattern` with its "%s" and "%d" replaced by `values` in order, each value put in as it is:
// a "%s" inside a value stays text.
AnsiString Fill(const AnsiString& pattern, std::initializer_list<AnsiString> values);

}  // namespace tarnwick
