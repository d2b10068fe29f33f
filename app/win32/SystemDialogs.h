#pragma once

#include <windows.h>

#include "base/AnsiString.h"

namespace tarnwick {

// The system's folder picker (IFileOpenDialog with FOS_PICKFOLDERS), owned by `owner` and
// opened at `start` where that folder exists: the folder picked, or empty when the user cancels
// or the system offers no picker. Raises Exception when the picked folder's name cannot be held
// exactly in the tool's text.
AnsiString AskForFolder(HWND owner, const AnsiString& start);

// The system's save dialog (IFileSaveDialog) for a log file, owned by `owner`, proposing
// "tarnwick.log" (.log added to a name typed without an extension): the file chosen, or empty
// when the user cancels.
AnsiString AskForLogFile(HWND owner);

}  // namespace tarnwick
