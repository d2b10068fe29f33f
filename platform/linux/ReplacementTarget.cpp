/*
 * Turns a path into an open folder plus a name, so that later steps act in that same folder even
 * if the path is changed meanwhile. Both ResolveTarget forms fill the target and end in
 * CheckTarget, which records the file's state and tests whether it may be written; an empty string
 * means success, other text is the reason for the refusal. WriteFailure words the errors of the
 * steps that come after.
 */
#include "platform/linux/ReplacementTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/StagingFolder.h"
#include "platform/linux/SystemError.h"

namespace tarnwick {

namespace {

// The last name of the folder part of `path` ("Alpha" for "Alpha/Alpha.desktop"); `whole` for
// a path without one.
AnsiString FolderShown(const AnsiString& path, const AnsiString& whole) {
    // For "games/Alpha/a.zip" the slashes are at 5 and 11, so five characters from 6 on give
    // "Alpha". A slash at 0 returns early, as slash - 1 would wrap round.
    const std::size_t slash = path.rfind('/');
    if (slash == AnsiString::npos || slash == 0) {
        return whole;
    }
    const std::size_t before = path.rfind('/', slash - 1);
    return path.substr(before == AnsiString::npos ? 0 : before + 1,
                       slash - (before == AnsiString::npos ? 0 : before + 1));
}

}  // namespace

Failure WriteFailure(int error, const AnsiString& shown) {
    // kForeignStaging is no system error number, so it is answered before SystemFailure is asked.
    if (error == kForeignStaging) {
        return Failure{
            "its staging folder \"" + AnsiString(kStagingFolder) + "\" belongs to another user",
            FailureKind::Denied};
    }
    Failure failure = SystemFailure(error);
    if (failure.kind == FailureKind::Denied) {
        failure.cause = "the folder \"" + shown + "\" is not writable";
    }
    return failure;
}

AnsiString CheckTarget(ReplacementTarget& target) {
    if (::fstatat(target.folder.get(), target.name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(target.info.st_mode)) {
        return "not a regular file";
    }
    // A file without any write bit is read-only for everyone, the superuser included, as the
    // read-only attribute is on Windows; access() covers a file that others own.
    if ((target.info.st_mode & 0222) == 0) {
        return "the file is read-only";
    }
    // Where the flag is refused with EINVAL, the check is repeated without it; the fstatat above
    // has already found a regular file there, not a link.
    if (::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno != EINVAL || ::faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) != 0)) {
        return std::strerror(errno);
    }
    return AnsiString();
}

AnsiString ResolveTarget(const AnsiString& path, ReplacementTarget& target) {
    AnsiString resolved = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(info.st_mode)) {
        // The file a link names is replaced in its own folder, so that the link stays a link.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) == nullptr) {
            return std::strerror(errno);
        }
        resolved = real;
    }
    const std::size_t slash = resolved.rfind('/');
    // The slash stays in the folder, so that "/a.zip" opens "/" and not an empty path.
    const AnsiString folder =
        slash == AnsiString::npos ? AnsiString(".") : resolved.substr(0, slash + 1);
    target.folder.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder.valid()) {
        return std::strerror(errno);
    }
    target.name = slash == AnsiString::npos ? resolved : resolved.substr(slash + 1);
    target.shown = FolderShown(resolved, folder);
    return CheckTarget(target);
}

AnsiString ResolveTarget(const StorageRoot& root, const AnsiString& relative,
                         ReplacementTarget& target, bool& outside) {
    FoundFile found = FindBeneath(root.Native(), relative);
    outside = found.reach == Reach::Outside;
    switch (found.reach) {
        case Reach::File:
            break;
        case Reach::NotFile:
            return "not a regular file";
        case Reach::Outside:
            return "it leads out of the games storage";
        default:
            // Without an error number ENOENT is reported, since strerror(0) would describe a
            // success.
            return std::strerror(found.error != 0 ? found.error : ENOENT);
    }
    target.folder = std::move(found.folder);
    target.name = found.name;
    // "/srv/games/" loses its last slash and yields "games", shown for a file directly in the
    // root.
    AnsiString top = root.Path();
    while (top.size() > 1 && top.back() == '/') {
        top.pop_back();
    }
    target.shown = FolderShown(relative, top.substr(top.rfind('/') + 1));
    return CheckTarget(target);
}

}  // namespace tarnwick
