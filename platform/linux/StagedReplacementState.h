#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/ReplacementTarget.h"
#include "platform/linux/StagingFolder.h"

namespace tarnwick {

// A complete, flushed file under a name in the staging folder, to be renamed over the target.
// The target's folder and the staging folder stay open, so that what is done in the file's
// turn looks up one name in each rather than every folder of both paths: on a network share
// each look-up is a round trip, and no link put on the way meanwhile is followed.
struct StagedReplacement::State {
    FileDescriptor folder;             // of the target, opened as a path
    FileDescriptor staging;            // opened as a path
    AnsiString name;                   // of the target in its folder
    AnsiString temporary;              // of the staged file in the staging folder
    AnsiString shown;                  // the folder's name, as a message names it
    std::optional<FileIdentity> read;  // the file that was read, where the caller said
    // The file to be replaced as TargetHolds last found it, held open until the rename, so that
    // the rename does not free it: freeing its blocks waits for the disk (a discard), which is
    // then left to whoever closes it last.
    mutable FileDescriptor checked;

    // Removes the staged file and, once empty, the staging folder.
    void Remove() const {
        ::unlinkat(staging.get(), temporary.c_str(), 0);
        ::unlinkat(folder.get(), kStagingFolder, AT_REMOVEDIR);
    }
};

// Writes what `write` puts into the open file it is given as the coming content of the file of
// `target` in its staging folder; `write` gives false, with errno set, when it fails.
Status StageWith(ReplacementTarget& target, const std::function<bool(int)>& write,
                 StagedReplacement::StatePointer& staged, bool sweep);

}  // namespace tarnwick
