#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The delimiter that the tool puts between folder and file names.
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// Part of `path` after its last delimiter (on Windows also after a drive's ":"), extension
// included; the whole path when it holds none.
AnsiString ExtractFileName(const AnsiString& path);

// Part of `path` up to and including its last delimiter (or drive ":"); empty when it holds none.
AnsiString ExtractFilePath(const AnsiString& path);

// `fileName` with its extension replaced by `extension`: the last "." of the name part and all
// after it are replaced; without a "." there, `extension` is appended.
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);

// `path` with PathDelim appended, unless its last character already is PathDelim. An empty path
// becomes PathDelim alone.
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);

// `path` with every "/" and "\" turned into `delimiter`, character by character in the code page.
AnsiString ReplaceDelimiters(const AnsiString& path, char delimiter);

}  // namespace tarnwick
