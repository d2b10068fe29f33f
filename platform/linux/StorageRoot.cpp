#include "platform/StorageRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/StagedReplacement.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/ReplacementTarget.h"
#include "platform/linux/StagedReplacementState.h"
#include "platform/linux/StagingFolder.h"
#include "platform/linux/SystemError.h"

namespace tarnwick {

namespace {

// Links followed on one look-up at most, as the kernel allows.
constexpr int kMaxLinks = 40;

// Whether the kernel has openat2; once it said it has not, the walk below does all look-ups.
std::atomic<bool> openat2Missing{false};

Reach ReachOfError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        // A loop of links, or a name too long for the system, names no file either.
        case ELOOP:
        case ENAMETOOLONG:
            return Reach::Missing;
        case EXDEV:
            return Reach::Outside;
        default:
            return Reach::Failed;
    }
}

std::deque<AnsiString> Components(const AnsiString& path) {
    std::deque<AnsiString> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const AnsiString name =
            path.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        if (end == AnsiString::npos) {
            break;
        }
        start = end + 1;
    }
    return names;
}

// The walk of a look-up that the kernel cannot do beneath the storage by itself (an absolute
// link that names a place inside it, or a kernel without openat2): one name after the other,
// each looked up in the folder opened before it and never followed by the kernel, every link
// read and followed here while it stays inside. With `openLast` false the last name is not
// opened: the result is its folder and name.
struct Walk {
    const StorageRoot::Handle& root;
    std::vector<FileDescriptor> folders;  // from the top folder down to the one in hand
    std::deque<AnsiString> names;         // still to look up
    int links = 0;

    // Goes back to the top folder, for a link that names a place by its absolute path; false
    // when that place is outside the storage.
    bool Restart(const AnsiString& target) {
        const AnsiString& top = root.real;
        if (top.empty()) {
            return false;
        }
        if (target.compare(0, top.size(), top) != 0 ||
            (target.size() > top.size() && target[top.size()] != '/' && top != "/")) {
            return false;
        }
        folders.resize(1);
        std::deque<AnsiString> rest = Components(target.substr(top.size()));
        rest.insert(rest.end(), names.begin(), names.end());
        names = std::move(rest);
        return true;
    }

    FoundFile Run(const AnsiString& relative) {
        FoundFile found;
        folders.emplace_back(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!folders.back().valid()) {
            found.reach = Reach::Failed;
            found.error = errno;
            return found;
        }
        names = Components(relative);
        while (!names.empty()) {
            const AnsiString name = names.front();
            names.pop_front();
            if (name == "..") {
                // The top folder has no parent within the storage.
                if (folders.size() == 1) {
                    found.reach = Reach::Outside;
                    return found;
                }
                folders.pop_back();
                continue;
            }
            const int here = folders.back().get();
            struct stat info {};
            if (::fstatat(here, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                found.error = errno;
                found.reach = ReachOfError(errno);
                return found;
            }
            if (S_ISLNK(info.st_mode)) {
                if (++links > kMaxLinks) {
                    found.error = ELOOP;
                    found.reach = ReachOfError(ELOOP);
                    return found;
                }
                char target[PATH_MAX];
                const ssize_t length = ::readlinkat(here, name.c_str(), target, sizeof target);
                if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
                    found.error = length < 0 ? errno : ENAMETOOLONG;
                    found.reach = Reach::Failed;
                    return found;
                }
                const AnsiString text(target, static_cast<std::size_t>(length));
                if (text.front() == '/') {
                    if (!Restart(text)) {
                        found.reach = Reach::Outside;
                        return found;
                    }
                } else {
                    std::deque<AnsiString> rest = Components(text);
                    rest.insert(rest.end(), names.begin(), names.end());
                    names = std::move(rest);
                }
                continue;
            }
            if (names.empty()) {
                found.folder = std::move(folders.back());
                found.name = name;
                found.reach = S_ISREG(info.st_mode) ? Reach::File : Reach::NotFile;
                return found;
            }
            if (!S_ISDIR(info.st_mode)) {
                found.reach = Reach::Missing;
                found.error = ENOTDIR;
                return found;
            }
            FileDescriptor next(
                ::openat(here, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid()) {
                found.error = errno;
                found.reach = ReachOfError(errno);
                return found;
            }
            folders.push_back(std::move(next));
        }
        // The path names the top folder itself (or a folder a link leads to).
        found.folder = std::move(folders.back());
        found.reach = Reach::NotFile;
        return found;
    }
};

}  // namespace

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

int OpenBeneath(const StorageRoot::Handle& root, const AnsiString& relative, int flags,
                Reach& reach, int& error) {
    error = 0;
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        // One call does the whole look-up where the path stays beneath the storage; magic
        // links of /proc are never taken.
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, root.fd.get(), relative.c_str(), &how, sizeof how);
        if (fd >= 0) {
            reach = Reach::File;
            return static_cast<int>(fd);
        }
        error = errno;
        if (error == ENOSYS || error == EPERM) {
            // No openat2 here (or a filter of system calls refuses it).
            openat2Missing.store(true, std::memory_order_relaxed);
        } else if (error != EXDEV && error != EAGAIN && error != ELOOP) {
            // EXDEV may be an absolute link that names a place inside, EAGAIN a rename
            // meanwhile, ELOOP the file itself a link when it is not to be followed: the walk
            // tells them apart.
            reach = ReachOfError(error);
            return -1;
        }
    }
    Walk walk{root, {}, {}, 0};
    FoundFile found = walk.Run(relative);
    if (found.reach != Reach::File && found.reach != Reach::NotFile) {
        reach = found.reach;
        error = found.error;
        return -1;
    }
    const int fd = ::openat(found.folder.get(), found.name.empty() ? "." : found.name.c_str(),
                            flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        reach = ReachOfError(error);
        return -1;
    }
    reach = Reach::File;
    return fd;
}

FoundFile FindBeneath(const StorageRoot::Handle& root, const AnsiString& relative) {
    FoundFile found;
    const std::size_t slash = relative.rfind('/');
    const AnsiString name = slash == AnsiString::npos ? relative : relative.substr(slash + 1);
    // The folder is looked up in one call, and the name in it: a rewrite costs no more look-ups
    // than the read before it.
    if (!name.empty() && name != "." && name != "..") {
        Reach reach = Reach::Missing;
        int error = 0;
        FileDescriptor folder(
            slash == AnsiString::npos
                ? ::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0)
                : OpenBeneath(root, relative.substr(0, slash), O_PATH | O_DIRECTORY, reach, error));
        if (!folder.valid()) {
            found.reach = slash == AnsiString::npos ? Reach::Failed : reach;
            found.error = slash == AnsiString::npos ? errno : error;
            return found;
        }
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            found.error = errno;
            found.reach = ReachOfError(errno);
            return found;
        }
        if (!S_ISLNK(info.st_mode)) {
            found.folder = std::move(folder);
            found.name = name;
            found.reach = S_ISREG(info.st_mode) ? Reach::File : Reach::NotFile;
            return found;
        }
        // A rewrite follows a link only where this user (or the system) made it: another user
        // of the share could otherwise have a file of this user's rewritten through a link of
        // theirs, with an archive of theirs, as the kernel's protected_symlinks guards against.
        if (!IsOwnersOrSystems(info)) {
            found.reach = Reach::Outside;
            return found;
        }
    }
    // A link: it is followed name by name.
    Walk walk{root, {}, {}, 0};
    return walk.Run(relative);
}

StorageRoot::ReadResult ReadOpenFile(int fd, const struct stat& info, AnsiString& content,
                                     std::size_t limit) {
    using Result = StorageRoot::ReadResult;
    content.clear();
    if (!S_ISREG(info.st_mode)) {
        return Result::NotFile;
    }
    // The size that fstat gave is a claim, not a promise: no more than the limit is ever kept.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return Result::TooLarge;
    }
    // One byte more than the size that fstat gave is asked for: a regular file returns less than
    // asked only at its end, so a file that has not changed meanwhile is read, end included, in
    // one call. A file that grew since is read on until a read gives nothing or the limit.
    const auto expected = static_cast<std::size_t>(info.st_size);
    std::size_t size = 0;
    std::size_t want = expected + 1;
    for (;;) {
        // At most one byte past the limit is asked for, enough to tell that the file is larger.
        if (limit < static_cast<std::size_t>(-1) && want > limit + 1 - size) {
            want = limit + 1 - size;
        }
        content.resize(size + want);
        const ssize_t got = ::read(fd, content.data() + size, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            content.clear();
            return Result::Failed;
        }
        size += static_cast<std::size_t>(got);
        if (size > limit) {
            content.clear();
            content.shrink_to_fit();
            return Result::TooLarge;
        }
        if (got == 0 || (size == expected && static_cast<std::size_t>(got) < want)) {
            break;
        }
        want = 65536;
    }
    content.resize(size);
    return Result::Read;
}

StorageRoot::StorageRoot(AnsiString rootPath)
    : path_(std::move(rootPath)), handle_(std::make_unique<Handle>()) {
    handle_->fd.Reset(
        ::open(path_.empty() ? "." : path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle_->fd.valid()) {
        problem_ = std::strerror(errno);
        return;
    }
    char real[PATH_MAX];
    if (::realpath(path_.empty() ? "." : path_.c_str(), real) != nullptr) {
        handle_->real = real;
    }
}

StorageRoot::~StorageRoot() = default;
StorageRoot::StorageRoot(StorageRoot&&) noexcept = default;
StorageRoot& StorageRoot::operator=(StorageRoot&&) noexcept = default;

bool StorageRoot::IsOpen() const {
    return handle_ != nullptr && handle_->fd.valid();
}

Reach StorageRoot::Examine(const AnsiString& relative) const {
    Reach reach = Reach::Missing;
    int error = 0;
    // O_PATH looks the file up and opens nothing of it: a FIFO or a device is never started.
    FileDescriptor file(OpenBeneath(*handle_, relative, O_PATH, reach, error));
    if (!file.valid()) {
        return reach;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return Reach::Failed;
    }
    return S_ISREG(info.st_mode) ? Reach::File : Reach::NotFile;
}

StorageRoot::ReadResult StorageRoot::Read(const AnsiString& relative, AnsiString& content,
                                          FileIdentity* identity, std::size_t limit,
                                          AnsiString* cause) const {
    content.clear();
    const auto failed = [cause](int error) {
        if (cause != nullptr) {
            *cause = std::strerror(error);
        }
        return ReadResult::Failed;
    };
    Reach reach = Reach::Missing;
    int error = 0;
    FileDescriptor file(OpenBeneath(*handle_, relative, kReadFlags, reach, error));
    if (!file.valid()) {
        switch (reach) {
            case Reach::Missing:
                return ReadResult::Missing;
            case Reach::Outside:
                return ReadResult::Outside;
            default:
                // A socket cannot be opened at all; it is no file either.
                return error == ENXIO ? ReadResult::NotFile : failed(error);
        }
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return failed(errno);
    }
    if (identity != nullptr) {
        *identity = IdentityOf(info);
    }
    const ReadResult read = ReadOpenFile(file.get(), info, content, limit);
    return read == ReadResult::Failed ? failed(errno) : read;
}

Status StorageRoot::CanReplace(const AnsiString& relative) const {
    ReplacementTarget target;
    bool outside = false;
    if (AnsiString problem = ResolveTarget(*this, relative, target, outside); !problem.empty()) {
        return Failure{problem};
    }
    if (::faccessat(target.folder.get(), ".", W_OK | X_OK, 0) != 0) {
        return WriteFailure(errno, target.shown);
    }
    return {};
}

void StorageRoot::SweepStaged(const AnsiString& folder) const {
    if (!IsOpen()) {
        return;
    }
    // Every name on the way is a plain folder, never a link.
    FileDescriptor here(::fcntl(handle_->fd.get(), F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    while (here.valid() && start < folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == AnsiString::npos) {
            end = folder.size();
        }
        const AnsiString name = folder.substr(start, end - start);
        if (!name.empty()) {
            here.Reset(
                ::openat(here.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        start = end + 1;
    }
    if (!here.valid()) {
        return;
    }
    FileDescriptor staging(
        ::openat(here.get(), kStagingFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Another user's staging folder was never this user's runs': what is in it is theirs.
    struct stat info {};
    if (!staging.valid() || ::fstat(staging.get(), &info) != 0 || !IsOwnersOrSystems(info)) {
        return;
    }
    RemoveLeftBehind(staging.get());
    ::unlinkat(here.get(), kStagingFolder, AT_REMOVEDIR);
}

}  // namespace tarnwick
