#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// `pattern` with its first "%s" replaced by `text`, unchanged: no quoting, no escaping.
AnsiString Format(const AnsiString& pattern, const AnsiString& text);

// `pattern` with its first "%d" replaced by `number` in signed decimal.
AnsiString Format(const AnsiString& pattern, int number);

}  // namespace tarnwick
