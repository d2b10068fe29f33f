#pragma once

#include "platform/AnsiString.h"

namespace tarnwick {

// True only when a regular file exists at `path`, symbolic links followed; false for a folder,
// anything else, or a path that cannot be examined. Letter case counts as the file system has it.
bool FileExists(const AnsiString& path);

// Reads the whole regular file at `path` into `content`. Gives false, with `content` empty, when
// the file is missing, is not a regular file, or cannot be opened or read.
bool ReadWholeFile(const AnsiString& path, AnsiString& content);

// Replaces the content of the existing file at `path` with `content`, all or nothing: the new
// content is written beside the file, flushed to disk and renamed over it, keeping its permission
// bits and, where the process may, its owner; a symbolic link is followed and stays a link. Gives
// false when the file is missing, read-only (no write bit at all, also for the superuser) or not
// writable by the process, or when any step fails; the old file is then left exactly as it was
// and nothing written beside it remains.
bool ReplaceFileContent(const AnsiString& path, const AnsiString& content);

// Makes the folder `path` (its parent must exist), hidden from listings: on Linux by a name
// that starts with "." (the caller's part), on Windows also by the hidden attribute. A folder
// already there is kept and hidden too. Gives false with `reason` in the system's words when it
// cannot be made, or something that is not a folder has the name.
bool MakeHiddenFolder(const AnsiString& path, AnsiString& reason);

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

}  // namespace tarnwick
