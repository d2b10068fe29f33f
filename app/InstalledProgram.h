#pragma once

#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// Whether `folder`, the folder of the running executable, is one where a package manager or an
// installer puts programs, so that it is never taken for a games storage: on Linux by
// IsLinuxProgramFolder, on Windows by IsWindowsProgramFolder below the Program Files folders
// that the environment names (ProgramFiles, ProgramFiles(x86), ProgramW6432).
bool IsInstalledProgramFolder(const AnsiString& folder);

// The Linux rule: /bin and /sbin, and any folder below /usr, /opt, /snap, /app (Flatpak) and
// /nix. Only absolute Linux paths can match; a trailing "/" makes no difference.
bool IsLinuxProgramFolder(const AnsiString& folder);

// The Windows rule: `folder` is one of `programFiles` or lies below one of them. Letter case is
// ignored (of the ASCII letters, as Windows spells these folders), "/" counts as "\", a trailing
// delimiter makes no difference, and the extended forms "\\?\C:\..." and "\\?\UNC\server\..."
// name the same folders as "C:\..." and "\\server\...". A folder only named like one of them
// ("D:\Games\Program Files\", "C:\Program Files Old\") is not below it. Entries of
// `programFiles` that are empty, relative or a drive's root are no program folders.
bool IsWindowsProgramFolder(const AnsiString& folder, const std::vector<AnsiString>& programFiles);

// The Program Files folders that the environment of the running program names, in the order
// ProgramFiles, ProgramFiles(x86), ProgramW6432; the unset ones are left out.
std::vector<AnsiString> ProgramFilesFolders();

}  // namespace tarnwick
