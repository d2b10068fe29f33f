#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The hidden folder beside a file in which its new content is written before it takes the
// file's place. A process killed in between leaves the content in there, where no pass looks: a
// hidden folder is no game folder, and a folder is never taken for an archive.
inline constexpr const char kStagingFolder[] = ".tarnwick-replace";

// Makes the staging folder at `staging`, or finds it made, and sees that it is hidden; false,
// with the system's error set, when it cannot be made or something that is not a plain folder
// has its name.
bool MakeStagingFolder(const AnsiString& staging);

}  // namespace tarnwick
