#include "platform/FileSystem.h"

#include "base/ThreadStart.h"
#include "platform/StagedName.h"
#include "platform/linux/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

bool WriteAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAll(int fd, const AnsiString& content) {
    return WriteAll(fd, content.data(), content.size());
}

// The hidden folder beside a file in which its new content gets a name just before it takes the
// file's place. A process killed in that moment leaves the name in there, where no pass looks
// (a hidden folder is no game folder, and a folder is never taken for an archive), and the next
// writing run removes it.
constexpr const char kStagingFolder[] = ".tarnwick-replace";

// Removes from the staging folder open as `staging` the plain files that killed runs left.
void RemoveLeftBehind(int staging) {
    const int listing = ::openat(staging, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* names = listing < 0 ? nullptr : ::fdopendir(listing);
    if (names == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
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

// The error of a staging folder that belongs to another user, which is not used.
constexpr int kForeignStaging = -1000;

// Makes the staging folder in `folder`, or finds it made, and opens it; -1 when it cannot be
// made, something that is not a folder (a link among them) has its name, or it belongs to
// another user (errno kForeignStaging). One that was there already may hold what a killed run
// left: with `sweep`, that goes first (where the caller holds the storage's lock).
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
        errno = kForeignStaging;
        return -1;
    }
    if (staging >= 0 && !made && sweep) {
        RemoveLeftBehind(staging);
    }
    return staging;
}

// The file that a replacement writes: the folder that holds it, opened, its name there and its
// state.
struct Target {
    FileDescriptor folder;  // opened as a path
    AnsiString name;
    AnsiString shown;  // the folder's name, as a message names it
    struct stat info {};
};

// The reason for a failed step of a replacement as the user is to read it. A refused right in
// the folder is the folder's, since the file's own right was checked before.
AnsiString WriteProblem(int error, const AnsiString& shown) {
    switch (error) {
        case kForeignStaging:
            return "its staging folder \"" + AnsiString(kStagingFolder) +
                   "\" belongs to another user";
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EACCES:
        case EPERM:
            return "the folder \"" + shown + "\" is not writable";
        default:
            return std::strerror(error);
    }
}

// The last name of the folder part of `path` ("Alpha" for "Alpha/Alpha.desktop"); `whole` for
// a path without one.
AnsiString FolderShown(const AnsiString& path, const AnsiString& whole) {
    const std::size_t slash = path.rfind('/');
    if (slash == AnsiString::npos || slash == 0) {
        return whole;
    }
    const std::size_t before = path.rfind('/', slash - 1);
    return path.substr(before == AnsiString::npos ? 0 : before + 1,
                       slash - (before == AnsiString::npos ? 0 : before + 1));
}

// Checks that the file of `target` may be replaced by this process; gives the reason where not.
AnsiString CheckTarget(Target& target) {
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
    if (::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno != EINVAL || ::faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) != 0)) {
        return std::strerror(errno);
    }
    return AnsiString();
}

// Finds the regular file that a replacement of `path` writes, a symbolic link followed, and
// checks that it may be written; gives the reason where it may not.
AnsiString ResolveTarget(const AnsiString& path, Target& target) {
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

// The same for the file `relative` beneath the storage `root`.
AnsiString ResolveTarget(const StorageRoot& root, const AnsiString& relative, Target& target,
                         bool& outside) {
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
            return std::strerror(found.error != 0 ? found.error : ENOENT);
    }
    target.folder = std::move(found.folder);
    target.name = found.name;
    AnsiString top = root.Path();
    while (top.size() > 1 && top.back() == '/') {
        top.pop_back();
    }
    target.shown = FolderShown(relative, top.substr(top.rfind('/') + 1));
    return CheckTarget(target);
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Reads the whole of the regular file open as `fd` (which it closes) into `content`, when it holds
// at most `limit` bytes; anything but Done leaves `content` empty.
FileRead ReadOpenedFile(int fd, AnsiString& content, std::size_t limit) {
    content.clear();
    FileDescriptor file(fd);
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        return FileRead::Failed;
    }
    switch (ReadOpenFile(file.get(), info, content, limit)) {
        case StorageRoot::ReadResult::Read:
            return FileRead::Done;
        case StorageRoot::ReadResult::TooLarge:
            return FileRead::TooLarge;
        default:
            return FileRead::Failed;
    }
}

// Flushes the folder open as the path `folder`.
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

}  // namespace

bool FileExists(const AnsiString& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO put in the file's place from stalling the open.
    return ReadOpenedFile(::open(path.c_str(), kReadFlags), content, limit);
}

// A folder in which a file was renamed into place, held open until it is flushed, and the file
// that the rename replaced.
struct FolderFlushes::Pending {
    FileDescriptor folder;  // opened as a path
    // The replaced file as its last look opened it: where that was its last name, the file is
    // freed on the disk (and on a disk that discards, its blocks discarded) when this closes.
    FileDescriptor replaced;
};

// Threads that flush the folders added, one folder at a time each, while the renames go on.
struct FolderFlushes::Background {
    std::mutex mutex;
    std::condition_variable added;    // a folder is queued, or the threads are to end
    std::condition_variable settled;  // a folder is flushed
    std::deque<std::unique_ptr<Pending>> queue;
    std::size_t unsettled = 0;  // folders added and not flushed yet
    bool stopping = false;
    std::vector<std::thread> threads;

    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            added.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            std::unique_ptr<Pending> folder = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            Settle(*folder);
            folder.reset();
            lock.lock();
            --unsettled;
            settled.notify_all();
        }
    }

    // The replaced file goes first, so that the flush of the folder finds its freeing done.
    // The staging folder goes once empty; one that holds another name stays for the next run
    // to sweep.
    static void Settle(Pending& folder) {
        folder.replaced.Reset(-1);
        ::unlinkat(folder.folder.get(), kStagingFolder, AT_REMOVEDIR);
        SyncFolder(folder.folder.get());
    }

    ~Background() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        added.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
};

FolderFlushes::FolderFlushes(unsigned threads) : threads_(std::max(threads, 1U)) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

// A crash loses no more than this many renames, and the folders held open stay few.
constexpr std::size_t kUnflushedFolders = 128;

void FolderFlushes::Add(std::unique_ptr<Pending> folder) {
    // The threads start with the first folder: a pass that renames nothing starts none.
    if (!background_) {
        background_ = std::make_shared<Background>();
        try {
            StartThreads(background_->threads, threads_,
                         [background = background_.get()] { background->Work(); });
        } catch (const std::system_error&) {
            // The system gives no thread (a limit of processes): the folders are flushed here.
        }
    }
    Background& background = *background_;
    if (background.threads.empty()) {
        // None at all: the folder is flushed here and now, as a run without threads would.
        Background::Settle(*folder);
        return;
    }
    std::unique_lock<std::mutex> lock(background.mutex);
    background.settled.wait(lock, [&] { return background.unsettled < kUnflushedFolders; });
    background.queue.push_back(std::move(folder));
    ++background.unsettled;
    lock.unlock();
    background.added.notify_one();
}

void FolderFlushes::Flush() {
    if (!background_) {
        return;
    }
    Background& background = *background_;
    std::unique_lock<std::mutex> lock(background.mutex);
    background.settled.wait(lock, [&] { return background.unsettled == 0; });
}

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

namespace {

// The names of the extended attributes of the file open as `fd`; false when they cannot be
// listed. The kernel bounds the list (64 KiB).
bool AttributeNames(int fd, std::vector<AnsiString>& names) {
    names.clear();
    char list[65536];
    const ssize_t size = ::flistxattr(fd, list, sizeof list);
    if (size < 0) {
        // A file system without extended attributes has none to keep.
        return errno == ENOTSUP;
    }
    for (ssize_t at = 0; at < size;) {
        const AnsiString name(list + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        names.push_back(name);
    }
    return true;
}

// Gives the new file open as `to` the extended attributes of the file of `target`, its POSIX ACL
// among them (system.posix_acl_access), so that a rewrite never changes who may read or write
// it; an access ACL that the new file took from its folder's default ACL, and the old file does
// not have, goes. Gives the reason where that cannot be done; the new file is then not used.
AnsiString KeepAccessRights(const Target& target, int to) {
    FileDescriptor from(::openat(target.folder.get(), target.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::vector<AnsiString> names;
    if (!from.valid() || !AttributeNames(from.get(), names)) {
        return AnsiString("cannot keep the file's access rights: ") + std::strerror(errno);
    }
    constexpr const char kAccessAcl[] = "system.posix_acl_access";
    bool acl = false;
    std::vector<char> value(65536);
    for (const AnsiString& name : names) {
        acl = acl || name == kAccessAcl;
        const ssize_t size = ::fgetxattr(from.get(), name.c_str(), value.data(), value.size());
        if (size < 0 ||
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
            // A label that the system gives every new file alike (security.selinux) may refuse
            // to be set, and is kept all the same when the new file has it already.
            std::vector<char> now(value.size());
            const ssize_t had =
                size < 0 ? -1 : ::fgetxattr(to, name.c_str(), now.data(), now.size());
            if (size < 0 || had != size ||
                std::memcmp(now.data(), value.data(), static_cast<std::size_t>(size)) != 0) {
                return "cannot keep the file's access rights: " + name + ": " +
                       std::strerror(errno);
            }
        }
    }
    if (!acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return AnsiString("cannot keep the file's access rights: ") + std::strerror(errno);
    }
    return AnsiString();
}

// Writes what `write` puts into the open file it is given as the coming content of the file of
// `target` in its staging folder; `write` gives false, with errno set, when it fails.
FileWriteResult StageWith(Target& target, const std::function<bool(int)>& write,
                          StagedReplacement::StatePointer& staged, bool sweep) {
    StagedReplacement::StatePointer state(new StagedReplacement::State());
    state->temporary = NextStagedName();
    // Where the file system allows, the new file is unnamed until it is complete.
    FileDescriptor file(::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool named = !file.valid();
    bool linked = false;
    // The staging folder goes once it is empty.
    const auto fail = [&](int error) {
        if (linked) {
            ::unlinkat(state->staging.get(), state->temporary.c_str(), 0);
        }
        ::unlinkat(target.folder.get(), kStagingFolder, AT_REMOVEDIR);
        return FileWriteResult{WriteProblem(error, target.shown)};
    };
    if (named) {
        state->staging.Reset(OpenStagingFolder(target.folder.get(), sweep));
        if (!state->staging.valid()) {
            return fail(errno);
        }
        file.Reset(::openat(state->staging.get(), state->temporary.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            return fail(errno);
        }
        linked = true;
    }

    // The owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(file.get(), target.info.st_uid, target.info.st_gid) != 0) {
        // Only the superuser may give a file away; the content still counts more than its owner.
    }
    if (!write(file.get()) || ::fchmod(file.get(), target.info.st_mode & 07777) != 0) {
        return fail(errno);
    }
    // After the mode, which would otherwise change the ACL's mask.
    if (AnsiString kept = KeepAccessRights(target, file.get()); !kept.empty()) {
        FileWriteResult refused = fail(0);
        refused.problem = kept;
        return refused;
    }
    if (::fsync(file.get()) != 0) {
        return fail(errno);
    }
    if (!named) {
        state->staging.Reset(OpenStagingFolder(target.folder.get(), sweep));
        if (!state->staging.valid()) {
            return fail(errno);
        }
        // The staging folder holds the staged name from here on.
        const AnsiString self = "/proc/self/fd/" + std::to_string(file.get());
        if (::linkat(AT_FDCWD, self.c_str(), state->staging.get(), state->temporary.c_str(),
                     AT_SYMLINK_FOLLOW) != 0) {
            return fail(errno);
        }
        linked = true;
    }
    if (!file.Close()) {
        return fail(errno);
    }
    state->folder = std::move(target.folder);
    state->name = target.name;
    state->shown = target.shown;
    staged = std::move(state);
    return {};
}

// Writes `content` as the coming content of the file of `target` in its staging folder.
FileWriteResult StageAt(Target& target, const AnsiString& content,
                        StagedReplacement::StatePointer& staged, bool sweep) {
    return StageWith(
        target, [&](int fd) { return WriteAll(fd, content); }, staged, sweep);
}

}  // namespace

namespace {

// The state of the file open as `fd`, as the look-up that opened it a moment ago found it: on a
// share whose attributes are not kept, a round trip fewer than asking the share again, and just
// as new. The bytes that the caller compares are read anew all the same.
bool LookedUpState(int fd, struct stat& info) {
    // A file system that cannot tell one of them so is asked as fstat asks.
    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME;
    struct statx now {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kWanted, &now) != 0 ||
        (now.stx_mask & kWanted) != kWanted) {
        return ::fstat(fd, &info) == 0;
    }
    info = {};
    info.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
    info.st_ino = now.stx_ino;
    info.st_mode = now.stx_mode;
    info.st_size = static_cast<off_t>(now.stx_size);
    info.st_mtim.tv_sec = now.stx_mtime.tv_sec;
    info.st_mtim.tv_nsec = now.stx_mtime.tv_nsec;
    return true;
}

}  // namespace

void StagedReplacement::FreeState::operator()(State* state) const {
    delete state;
}

bool StagedReplacement::TargetHolds(const AnsiString& content) const {
    if (state_ == nullptr) {
        return false;
    }
    FileDescriptor file(
        ::openat(state_->folder.get(), state_->name.c_str(), kReadFlags | O_NOFOLLOW));
    struct stat info {};
    if (!file.valid() || !LookedUpState(file.get(), info) ||
        (state_->read && IdentityOf(info) != *state_->read)) {
        return false;
    }
    AnsiString now;
    if (ReadOpenFile(file.get(), info, now, content.size()) != StorageRoot::ReadResult::Read ||
        now != content) {
        return false;
    }
    state_->checked = std::move(file);
    return true;
}

FileWriteResult StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    Target target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return {problem};
    }
    return StageAt(target, content, state_, false);
}

FileWriteResult StagedReplacement::Stage(const StorageRoot& root, const AnsiString& relative,
                                         const AnsiString& content, const FileIdentity& read) {
    Discard();
    Target target;
    bool outside = false;
    if (AnsiString problem = ResolveTarget(root, relative, target, outside); !problem.empty()) {
        FileWriteResult result{problem};
        result.outside = outside;
        return result;
    }
    const FileIdentity now = IdentityOf(target.info);
    if (now.device != read.device || now.file != read.file) {
        FileWriteResult result{"the file was replaced meanwhile"};
        result.changedMeanwhile = true;
        return result;
    }
    FileWriteResult staged = StageAt(target, content, state_, true);
    if (staged) {
        state_->read = read;
    }
    return staged;
}

FileWriteResult StagedReplacement::Commit(FolderFlushes* flushes) {
    const StatePointer state = std::move(state_);
    if (::renameat(state->staging.get(), state->temporary.c_str(), state->folder.get(),
                   state->name.c_str()) != 0) {
        const int error = errno;
        state->Remove();
        return {WriteProblem(error, state->shown)};
    }
    if (flushes != nullptr) {
        auto pending = std::make_unique<FolderFlushes::Pending>();
        pending->folder = std::move(state->folder);
        pending->replaced = std::move(state->checked);
        flushes->Add(std::move(pending));
    } else {
        ::unlinkat(state->folder.get(), kStagingFolder, AT_REMOVEDIR);
        SyncFolder(state->folder.get());
    }
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        state_->Remove();
        state_.reset();
    }
}

AnsiString ReplaceFileProblem(const AnsiString& path) {
    Target target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return problem;
    }
    // The new content is created in the folder and renamed there: both need its write permission.
    if (::faccessat(target.folder.get(), ".", W_OK | X_OK, 0) != 0) {
        return WriteProblem(errno, target.shown);
    }
    return AnsiString();
}

Status StorageRoot::CanReplace(const AnsiString& relative) const {
    Target target;
    bool outside = false;
    if (AnsiString problem = ResolveTarget(*this, relative, target, outside); !problem.empty()) {
        return Failure{problem};
    }
    if (::faccessat(target.folder.get(), ".", W_OK | X_OK, 0) != 0) {
        return Failure{WriteProblem(errno, target.shown)};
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

namespace {

// Replaces the plain file `name` of the folder `folder` with what `write` puts into the open new
// file, as OwnFolder::Rewrite does.
AnsiString RewriteWith(const OwnFolder& folder, const AnsiString& name,
                       const std::function<bool(int)>& write) {
    if (!folder.IsOpen()) {
        return "the folder is missing";
    }
    Target target;
    target.folder.Reset(::fcntl(folder.Native().fd.get(), F_DUPFD_CLOEXEC, 0));
    target.name = name;
    target.shown = "journal";
    if (AnsiString problem = CheckTarget(target); !problem.empty()) {
        return problem;
    }
    StagedReplacement::StatePointer state;
    if (FileWriteResult staged = StageWith(target, write, state, true); !staged) {
        return staged.problem;
    }
    if (::renameat(state->staging.get(), state->temporary.c_str(), state->folder.get(),
                   state->name.c_str()) != 0) {
        const int error = errno;
        state->Remove();
        return WriteProblem(error, state->shown);
    }
    ::unlinkat(state->folder.get(), kStagingFolder, AT_REMOVEDIR);
    SyncFolder(state->folder.get());
    return AnsiString();
}

}  // namespace

AnsiString OwnFolder::Rewrite(const AnsiString& name, const AnsiString& content) const {
    return RewriteWith(*this, name, [&](int fd) { return WriteAll(fd, content); });
}

AnsiString OwnFolder::RewriteKeeping(const AnsiString& name, std::uint64_t kept,
                                     const AnsiString& appended) const {
    if (!IsOpen()) {
        return "the folder is missing";
    }
    FileDescriptor from(::openat(handle_->fd.get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (!from.valid()) {
        return std::strerror(errno);
    }
    // The part kept goes over in pieces of a bounded size, whatever the file's size.
    const auto copy = [&](int to) {
        std::vector<char> piece(std::size_t{1} << 20);
        std::uint64_t done = 0;
        while (done < kept) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kept - done));
            const ssize_t got = ::pread(from.get(), piece.data(), want, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0) {
                    errno = EIO;  // the file is shorter than the part to keep
                }
                return false;
            }
            if (!WriteAll(to, piece.data(), static_cast<std::size_t>(got))) {
                return false;
            }
            done += static_cast<std::uint64_t>(got);
        }
        return WriteAll(to, appended);
    };
    return RewriteWith(*this, name, copy);
}

Status CanListFolder(const AnsiString& path) {
    DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
    if (folder == nullptr) {
        return Failure{std::strerror(errno)};
    }
    // Opening needs only the read right; a listing that fails at once counts as refused too.
    errno = 0;
    const bool listed = ::readdir(folder) != nullptr || errno == 0;
    const int error = errno;
    ::closedir(folder);
    if (!listed) {
        return Failure{std::strerror(error)};
    }
    return {};
}

bool MakeHiddenFolder(const AnsiString& path, AnsiString& reason) {
    if (::mkdir(path.c_str(), 0755) == 0) {
        // The new name must outlive a crash as the files put in the folder do.
        const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        SyncFolder(slash == AnsiString::npos ? AnsiString(".") : path.substr(0, slash + 1));
        return true;
    }
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        reason = "something that is not a folder has its name";
        return false;
    }
    reason = error == ENOSPC || error == EDQUOT ? AnsiString("the disk is full")
                                                : AnsiString(std::strerror(error));
    return false;
}

bool RemoveFile(const AnsiString& path) {
    return ::unlink(path.c_str()) == 0;
}

AnsiString RealPath(const AnsiString& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return AnsiString();
    }
    return resolved;
}

AnsiString ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return AnsiString();
    }
    return AnsiString(buffer, static_cast<std::size_t>(length));
}

AnsiString ResolveDriveRelative(const AnsiString& path) {
    return path;
}

}  // namespace tarnwick
