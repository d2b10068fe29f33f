#pragma once

#include <sys/stat.h>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/StorageRoot.h"
#include "platform/linux/Descriptor.h"

namespace tarnwick {

// The file that a replacement writes: the folder that holds it, opened, its name there and its
// state.
struct ReplacementTarget {
    FileDescriptor folder;  // opened as a path
    AnsiString name;
    AnsiString shown;  // the folder's name, as a message names it
    struct stat info {};
};

// A failed step of a replacement, its cause as the user is to read it. A refused right in the
// folder is the folder's, since the file's own right was checked before.
Failure WriteFailure(int error, const AnsiString& shown);

// Checks that the file of `target` may be replaced by this process; gives the reason where not.
AnsiString CheckTarget(ReplacementTarget& target);

// Finds the regular file that a replacement of `path` writes, a symbolic link followed, and
// checks that it may be written; gives the reason where it may not.
AnsiString ResolveTarget(const AnsiString& path, ReplacementTarget& target);

// The same for the file `relative` beneath the storage `root`; `outside` tells whether it leads
// out of the storage.
AnsiString ResolveTarget(const StorageRoot& root, const AnsiString& relative,
                         ReplacementTarget& target, bool& outside);

}  // namespace tarnwick
