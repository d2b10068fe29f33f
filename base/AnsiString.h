#pragma once

#include <string>

namespace tarnwick {

// The text type of the tool: 8-bit characters passed through unconverted (UTF-8 on Linux, the
// ANSI code page on Windows). Searches are byte-exact and case-sensitive. Positions count from 0,
// as std::string does; a search that finds nothing gives std::string::npos.
using AnsiString = std::string;

}  // namespace tarnwick
