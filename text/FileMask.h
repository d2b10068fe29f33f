#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// True when the file name `name` matches the wildcard `mask`, as the Windows directory search
// matches it: "*" stands for any run of characters, "?" for exactly one character (one UTF-8
// sequence; on Windows in another ANSI code page than UTF-8, one of its characters), ASCII letters
// match in either case, and every other character stands for itself. A "." followed only by "*" at
// the end of the mask also matches the end of a name without extension, so "*.*" matches every
// name. A leading "." in a name needs no special match.
bool MatchesMask(const AnsiString& name, const AnsiString& mask);

}  // namespace tarnwick
