/*
 * Opens the hidden folder in which staged files get their names, making it if need be, and clears
 * out plain files that other runs left there. Ownership is checked before the sweep, and a failure
 * comes back as -1 with errno set.
 */
#include "platform/linux/StagingFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StagedName.h"
#include "platform/linux/Descriptor.h"

namespace tarnwick {

void RemoveLeftBehind(int staging) {
    // A descriptor opened with O_PATH cannot be listed, so the folder is opened again for reading.
    const int listing = ::openat(staging, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* names = listing < 0 ? nullptr : ::fdopendir(listing);
    if (names == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    // The names are collected first, so that no file is removed while readdir is still walking the
    // folder.
    std::vector<AnsiString> left;
    while (const dirent* entry = ::readdir(names)) {
        struct stat info {};
        if (IsStagedByAnotherRun(entry->d_name) &&
            ::fstatat(staging, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            left.emplace_back(entry->d_name);
        }
    }
    ::closedir(names);
    for (const AnsiString& name : left) {
        ::unlinkat(staging, name.c_str(), 0);
    }
}

int OpenStagingFolder(int folder, bool sweep) {
    const bool made = ::mkdirat(folder, kStagingFolder, 0700) == 0;
    if (!made && errno != EEXIST) {
        return -1;
    }
    const int staging =
        ::openat(folder, kStagingFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Who owns the staging folder could put a file of theirs in place of the one staged there.
    struct stat info {};
    if (staging >= 0 && (::fstat(staging, &info) != 0 || !IsOwnersOrSystems(info))) {
        ::close(staging);
        // Set after close, which may itself change errno.
        errno = kForeignStaging;
        return -1;
    }
    if (staging >= 0 && !made && sweep) {
        RemoveLeftBehind(staging);
    }
    return staging;
}

}  // namespace tarnwick
