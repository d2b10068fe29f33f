#pragma once

#include <initializer_list>

#include "base/AnsiString.h"

namespace tarnwick {

// `pattern` with its first "%s" replaced by `text`, unchanged: no quoting, no escaping.
AnsiString Format(const AnsiString& pattern, const AnsiString& text);

// `pattern` with its first "%d" replaced by `number` in signed decimal.
AnsiString Format(const AnsiString& pattern, int number);

// `pattern` with its "%s" and "%d" replaced by `values` in order, each value put in as it is:
// a "%s" inside a value stays text.
AnsiString Fill(const AnsiString& pattern, std::initializer_list<AnsiString> values);

}  // namespace tarnwick
