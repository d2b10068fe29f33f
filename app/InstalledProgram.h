#pragma once

#include "platform/AnsiString.h"

namespace tarnwick {

// Whether `folder`, the folder of the running executable, is one where a package manager or an
// installer puts programs: /bin and /sbin, and any folder below /usr, /opt, /snap, /app (Flatpak)
// and /nix. A program there is installed and not kept in a games storage, so its folder is never
// taken for one. Only absolute Linux paths can match; a trailing "/" makes no difference.
bool IsInstalledProgramFolder(const AnsiString& folder);

}  // namespace tarnwick
