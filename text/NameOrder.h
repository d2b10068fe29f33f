#pragma once

#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// The order in which game folders and archives are taken on every system and file system: the
// order in which NTFS lists names, ASCII letters folded to upper case ("Game (EU)" before
// "[Fix] Game", which comes before "_beta"), then, for names that fold alike, the shorter first
// and then byte order, so that the order never depends on how a folder is laid out.
bool NameComesBefore(const AnsiString& a, const AnsiString& b);

// Puts `names` in the order of NameComesBefore, as std::sort with it would, in a fraction of its
// time for a listing of many names: most pairs are told apart by their first 24 bytes, which
// are compared as numbers held side by side rather than read from each name.
void SortByName(std::vector<AnsiString>& names);

}  // namespace tarnwick
