#pragma once

#include "platform/AnsiString.h"

namespace tarnwick {

// True when the file name `name` matches the wildcard `mask`, as the Windows directory search
// matches it: "*" stands for any run of characters, "?" for exactly one character (one UTF-8
// sequence on Linux, one character of the ANSI code page on Windows), ASCII letters match in
// either case, and every other character stands for itself. A "."
// followed only by "*" at the end of the mask also matches the end of a name without extension,
// so "*.*" matches every name. A leading "." in a name needs no special match.
bool MatchesMask(const AnsiString& name, const AnsiString& mask);

}  // namespace tarnwick
