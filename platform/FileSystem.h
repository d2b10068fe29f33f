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

// Full path of the running executable as the operating system reports it; empty when it cannot
// tell.
AnsiString ExecutablePath();

}  // namespace tarnwick
