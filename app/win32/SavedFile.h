#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// Makes `content` the whole content of the file at `path`, all or nothing: an existing file is
// replaced as the platform replaces a file (keeping its permissions, failing when it is
// read-only); a new one is written beside its place, flushed to disk and then renamed into it,
// never over a file that appeared meanwhile. Raises Exception "Unable to write to <path>:
// <reason>" when it cannot, leaving no file of its own behind and the old file as it was.
void SaveWholeFile(const AnsiString& path, const AnsiString& content);

}  // namespace tarnwick
