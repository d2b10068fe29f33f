#pragma once

#include "base/AnsiString.h"
#include "platform/FolderFlushes.h"
#include "platform/linux/Descriptor.h"

namespace tarnwick {

// Flushes the folder open as the path `folder`, so that the names renamed or made in it
// survive a crash.
void SyncFolder(int folder);
// The same for the folder at `folder`.
void SyncFolder(const AnsiString& folder);

// A folder in which a file was renamed into place, held open until it is flushed, and the file
// that the rename replaced.
struct FolderFlushes::Pending {
    FileDescriptor folder;  // opened as a path
    // The replaced file as its last look opened it: where that was its last name, the file is
    // freed on the disk (and on a disk that discards, its blocks discarded) when this closes.
    FileDescriptor replaced;
};

}  // namespace tarnwick
