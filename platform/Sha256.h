#pragma once

#include <string_view>

#include "base/AnsiString.h"

namespace tarnwick {

// SHA-256 digest of the bytes of `data`, as 64 lower-case hexadecimal digits. Gives the empty
// string only when the system's hashing fails, which leaves nothing to compare with.
AnsiString Sha256Hex(std::string_view data);

}  // namespace tarnwick
