/*
 * Flushes a folder through a descriptor opened for reading, since fsync refuses one opened as a
 * path; a folder that cannot be opened is passed over.
 */
#include "platform/linux/FolderSync.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick {

void SyncFolder(int folder) {
    FileDescriptor dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

void SyncFolder(const AnsiString& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

}  // namespace tarnwick
