#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The order in which game folders and archives are taken on every system and file system: the
// order in which NTFS lists names, ASCII letters folded to upper case ("Game (EU)" before
// "[Fix] Game", which comes before "_beta"), then, for names that fold alike, the shorter first
// and then byte order, so that the order never depends on how a folder is laid out.
bool NameComesBefore(const AnsiString& a, const AnsiString& b);

}  // namespace tarnwick
