#pragma once

#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/Outcome.h"

namespace tarnwick {

// One value of a key line that a rewrite changes.
struct ValueChange {
    AnsiString group;  // "Desktop Entry" or "Desktop Action <name>"
    AnsiString key;
    AnsiString before;
    AnsiString after;
};

// One game folder's result. Paths are storage-relative, with the platform's delimiter.
struct FolderOutcome {
    AnsiString folder;        // the folder's name as the storage lists it
    AnsiString desktopEntry;  // its desktop entry file
    // The desktop entry file is named after the folder's whole name ("Dr. Mario.desktop"), the
    // one named by the folder's name without its last extension being missing.
    bool desktopEntryByFullName = false;
    Outcome kind = Outcome::Ok;
    AnsiString execBefore;  // the Exec value read (empty where the file holds none)
    AnsiString execAfter;   // the value written, or that would be; empty where nothing changes
    AnsiString path;        // the path tested; empty where no path was found
    AnsiString newPath;     // folder and archive that the path is or would be rewritten to
                            // (NameNotExact: the archive's name, shown with escapes)
    std::vector<AnsiString> actionsChanged;  // names of the action groups rewritten along
    AnsiString error;  // why the file was not or could not be written, with its cause

    // A rewrite, planned from reads alone: every value changed, and the whole file as read and
    // as it is to be written. Empty unless the folder's path is to be (or would be) rewritten.
    std::vector<ValueChange> changes;
    AnsiString contentBefore;
    AnsiString contentAfter;
    FileIdentity identityBefore;  // the file that contentBefore was read from
};

}  // namespace tarnwick
