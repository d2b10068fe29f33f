#pragma once

#include <cstddef>

#include "base/AnsiString.h"
#include "base/Result.h"

namespace tarnwick {

// True only when a regular file exists at `path`, symbolic links followed; false for a folder,
// anything else, or a path that cannot be examined. Letter case counts as the file system has it.
bool FileExists(const AnsiString& path);

// How a read of a whole file ended.
enum class FileRead {
    Done,      // `content` holds every byte of the file
    Failed,    // the file is missing, is not a regular file, or cannot be opened or read
    TooLarge,  // the file holds more than the limit's bytes
};

// A limit that lets a read take a file of any size.
inline constexpr std::size_t kAnyFileSize = static_cast<std::size_t>(-1);

// Reads the whole regular file at `path` into `content` when it holds at most `limit` bytes.
// Whatever size the file claims, no more than `limit` + 1 bytes are ever read or allocated for
// it. Unless Done, `content` is left empty.
FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit);

// Whether the folder at `path` can be listed; where it cannot (it does not exist, is no folder,
// or may not be read), the cause in the operating system's words such as "No such file or
// directory".
Status CanListFolder(const AnsiString& path);

// Makes the folder `path` (its parent must exist), hidden from listings: on Linux by a name
// that starts with "." (the caller's part), on Windows also by the hidden attribute. A folder
// already there is kept and hidden too. Fails, the cause in the system's words, when it cannot
// be made, or something that is not a folder has the name.
Status MakeHiddenFolder(const AnsiString& path);

// Removes the file at `path` (a link itself, not what it points to); false when nothing was
// removed.
bool RemoveFile(const AnsiString& path);

// The absolute path of what `path` names with every symbolic link resolved (on Windows also
// junctions, and the file system's spelling of each name); empty when it cannot be resolved,
// such as when nothing is there.
AnsiString RealPath(const AnsiString& path);

// Full path of the running executable as the operating system reports it; empty when it cannot
// tell.
AnsiString ExecutablePath();

// `path` with a drive-relative start ("Z:", "Z:games" on Windows) resolved against that drive's
// current folder, as Windows resolves it, so that a delimiter appended to it keeps its meaning;
// "Z:" never becomes the drive's root "Z:\". Any other path as it stands (on Linux every path).
AnsiString ResolveDriveRelative(const AnsiString& path);

}  // namespace tarnwick
