#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Takes `fd` in place of the descriptor held, which is closed.
    void Reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now, so that a deferred write error (as NFS reports them) is seen.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const AnsiString& content) {
    const char* data = content.data();
    std::size_t left = content.size();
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

// The hidden folder beside a file in which its new content gets a name just before it takes the
// file's place. A process killed in that moment leaves the name in there, where no pass looks:
// a hidden folder is no game folder, and a folder is never taken for an archive.
constexpr const char kStagingFolder[] = ".tarnwick-replace";

// Makes the staging folder at `staging`, or finds it made; false when it cannot be made or
// something that is not a folder has its name.
bool MakeStagingFolder(const AnsiString& staging) {
    if (::mkdir(staging.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(staging.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name in the staging folder that no other writer uses: the process and a counter.
AnsiString TemporaryName(const AnsiString& staging) {
    static std::atomic<unsigned> counter{0};
    return staging + "/" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Opens the file that takes the new content. Where the file system allows, it is unnamed until
// it is complete; elsewhere it is created under `temporary` in the staging folder and `named` is
// set.
int OpenReplacement(const AnsiString& folder, const AnsiString& staging,
                    const AnsiString& temporary, bool& named) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        named = false;
        return fd;
    }
    named = true;
    // As below: a writer that has just finished may remove the staging folder in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!MakeStagingFolder(staging)) {
            return -1;
        }
        const int created =
            ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (created >= 0 || errno != ENOENT) {
            return created;
        }
    }
    return -1;
}

// Gives the unnamed file `fd` the name `temporary`. Another writer that has just finished may
// remove the staging folder in between, so a vanished folder is made once more.
bool NameReplacement(int fd, const AnsiString& staging, const AnsiString& temporary) {
    const AnsiString self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!MakeStagingFolder(staging)) {
            return false;
        }
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != ENOENT) {
            return false;
        }
    }
    return false;
}

// The file that a replacement writes: where a symbolic link leads, its folder and its state.
struct Target {
    AnsiString path;    // where a symbolic link leads, so that the link stays a link
    AnsiString folder;  // ends in "/"
    struct stat info {};
};

// The reason for a failed step of a replacement as the user is to read it. A refused right in
// the folder is the folder's, since the file's own right was checked before.
AnsiString WriteProblem(int error, const AnsiString& folder) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EACCES:
        case EPERM: {
            const AnsiString trimmed =
                folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
            return "the folder \"" + trimmed.substr(trimmed.rfind('/') + 1) + "\" is not writable";
        }
        default:
            return std::strerror(error);
    }
}

// Finds the regular file that a replacement of `path` writes and checks that it may be
// written; gives the reason where it may not.
AnsiString ResolveTarget(const AnsiString& path, Target& target) {
    if (::lstat(path.c_str(), &target.info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(target.info.st_mode)) {
        // The file a link names is replaced in its own folder, so that the link stays a link.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            return std::strerror(errno);
        }
        target.path = resolved;
        if (::stat(target.path.c_str(), &target.info) != 0) {
            return std::strerror(errno);
        }
    } else {
        // Any other file is replaced where its path says: resolving every folder of the path
        // would cost a look-up each and change nothing of where the new content goes.
        target.path = path.find('/') == AnsiString::npos ? "./" + path : path;
    }
    if (!S_ISREG(target.info.st_mode)) {
        return "not a regular file";
    }
    // A file without any write bit is read-only for everyone, the superuser included, as the
    // read-only attribute is on Windows; access() covers a file that others own.
    if ((target.info.st_mode & 0222) == 0) {
        return "the file is read-only";
    }
    if (::access(target.path.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    target.folder = target.path.substr(0, target.path.rfind('/') + 1);
    return AnsiString();
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Reads the whole of the regular file open as `fd` (which it closes) into `content`, when it holds
// at most `limit` bytes; anything but Done leaves `content` empty.
FileRead ReadOpenedFile(int fd, AnsiString& content, std::size_t limit) {
    content.clear();
    FileDescriptor file(fd);
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return FileRead::Failed;
    }
    // The size that fstat gives is a claim, made before anything is allocated for it.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        return FileRead::TooLarge;
    }
    // One byte more than the size that fstat gave is asked for: a regular file returns less than
    // asked only at its end, so a file that has not changed meanwhile is read, end included, in
    // one call. A file that grew or shrank since is read on until a read gives nothing, or until
    // it has shown more than `limit` bytes.
    const auto expected = static_cast<std::size_t>(info.st_size);
    std::size_t size = 0;
    std::size_t want = expected + 1;
    for (;;) {
        content.resize(size + want);
        const ssize_t got = ::read(file.get(), content.data() + size, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            content.clear();
            return FileRead::Failed;
        }
        size += static_cast<std::size_t>(got);
        if (size > limit) {
            content.clear();
            content.shrink_to_fit();
            return FileRead::TooLarge;
        }
        if (got == 0 || (size == expected && static_cast<std::size_t>(got) < want)) {
            break;
        }
        want = limit - size < 65536 ? limit - size + 1 : 65536;
    }
    content.resize(size);
    return FileRead::Done;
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

FolderFlushes::~FolderFlushes() {
    Flush();
}

void FolderFlushes::Add(const AnsiString& folder, const AnsiString& staging) {
    pending_.push_back(Pending{folder, staging});
    // A crash loses no more than a batch's renames, and the list stays short.
    constexpr std::size_t kBatch = 128;
    if (pending_.size() >= kBatch) {
        Flush();
    }
}

void FolderFlushes::Flush() {
    // The first flush commits the journal that holds every rename so far; on a network share
    // each is a round trip of its own, which is why several run at once.
    const std::size_t count = pending_.size();
    const auto settle = [this, count](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < count; i += step) {
            if (!pending_[i].staging.empty()) {
                ::rmdir(pending_[i].staging.c_str());
            }
            SyncFolder(pending_[i].folder);
        }
    };
    const std::size_t threads = std::min<std::size_t>(threads_, count);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(settle, t, threads);
    }
    settle(0, std::max<std::size_t>(threads, 1));
    for (std::thread& helper : helpers) {
        helper.join();
    }
    pending_.clear();
}

// A complete, flushed file under a name in the staging folder, to be renamed over `target`.
// The target's folder and the staging folder stay open, so that what is done in the file's
// turn looks up one name in each rather than every folder of both paths: on a network share
// each look-up is a round trip.
struct StagedReplacement::State {
    AnsiString target;  // where a symbolic link leads, so that the link stays a link
    AnsiString folder;  // of the target, ending in "/"
    AnsiString staging;
    AnsiString temporary;
    FileDescriptor folderFd{-1};
    FileDescriptor stagingFd{-1};

    AnsiString TargetName() const { return target.substr(folder.size()); }
    AnsiString TemporaryName() const { return temporary.substr(staging.size() + 1); }
    // Removes the staged file and, once empty, the staging folder.
    void Remove() const {
        ::unlinkat(stagingFd.get(), TemporaryName().c_str(), 0);
        ::unlinkat(folderFd.get(), kStagingFolder, AT_REMOVEDIR);
    }
};

StagedReplacement::StagedReplacement() = default;
StagedReplacement::~StagedReplacement() {
    Discard();
}
StagedReplacement::StagedReplacement(StagedReplacement&&) noexcept = default;
StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
    if (this != &other) {
        Discard();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool StagedReplacement::Staged() const {
    return state_ != nullptr;
}

bool StagedReplacement::TargetHolds(const AnsiString& content) const {
    AnsiString now;
    return state_ != nullptr &&
           ReadOpenedFile(
               ::openat(state_->folderFd.get(), state_->TargetName().c_str(), kReadFlags), now,
               content.size()) == FileRead::Done &&
           now == content;
}

FileWriteResult StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    Target target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return {problem};
    }
    const AnsiString staging = target.folder + kStagingFolder;
    const AnsiString temporary = TemporaryName(staging);
    bool named = false;
    FileDescriptor file(OpenReplacement(target.folder, staging, temporary, named));
    bool linked = named && file.valid();
    // The staging folder goes once it is empty; one that a killed process left a name in, or
    // that another writer is using, stays, hidden.
    const auto fail = [&](int error) {
        if (linked) {
            ::unlink(temporary.c_str());
        }
        ::rmdir(staging.c_str());
        return FileWriteResult{WriteProblem(error, target.folder)};
    };
    if (!file.valid()) {
        return fail(errno);
    }

    // The owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(file.get(), target.info.st_uid, target.info.st_gid) != 0) {
        // Only the superuser may give a file away; the content still counts more than its owner.
    }
    if (!WriteAll(file.get(), content) || ::fchmod(file.get(), target.info.st_mode & 07777) != 0 ||
        ::fsync(file.get()) != 0) {
        return fail(errno);
    }
    if (!named) {
        if (!NameReplacement(file.get(), staging, temporary)) {
            return fail(errno);
        }
        linked = true;
    }
    if (!file.Close()) {
        return fail(errno);
    }
    auto state = std::make_unique<State>();
    // A folder that may not be read still takes renames; only its flush then fails, as a flush
    // by its path would.
    int folderFd = ::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        folderFd = ::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    state->folderFd.Reset(folderFd);
    // The staging folder holds the staged name from here on, so no other writer removes it.
    state->stagingFd.Reset(
        ::openat(folderFd, kStagingFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!state->folderFd.valid() || !state->stagingFd.valid()) {
        return fail(errno);
    }
    state->target = target.path;
    state->folder = target.folder;
    state->staging = staging;
    state->temporary = temporary;
    state_ = std::move(state);
    return {};
}

FileWriteResult StagedReplacement::Commit(FolderFlushes* flushes) {
    const std::unique_ptr<State> state = std::move(state_);
    if (::renameat(state->stagingFd.get(), state->TemporaryName().c_str(), state->folderFd.get(),
                   state->TargetName().c_str()) != 0) {
        const int error = errno;
        state->Remove();
        return {WriteProblem(error, state->folder)};
    }
    if (flushes != nullptr) {
        flushes->Add(state->folder, state->staging);
    } else {
        ::unlinkat(state->folderFd.get(), kStagingFolder, AT_REMOVEDIR);
        ::fsync(state->folderFd.get());
    }
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        state_->Remove();
        state_.reset();
    }
}

FileWriteResult ReplaceFileContent(const AnsiString& path, const AnsiString& content) {
    StagedReplacement replacement;
    if (FileWriteResult staged = replacement.Stage(path, content); !staged) {
        return staged;
    }
    return replacement.Commit();
}

AnsiString ReplaceFileProblem(const AnsiString& path) {
    Target target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return problem;
    }
    // The new content is created in the folder and renamed there: both need its write permission.
    if (::access(target.folder.c_str(), W_OK | X_OK) != 0) {
        return WriteProblem(errno, target.folder);
    }
    return AnsiString();
}

AnsiString FolderListingProblem(const AnsiString& path) {
    DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
    if (folder == nullptr) {
        return std::strerror(errno);
    }
    // Opening needs only the read right; a listing that fails at once counts as refused too.
    errno = 0;
    const bool listed = ::readdir(folder) != nullptr || errno == 0;
    const int error = errno;
    ::closedir(folder);
    return listed ? AnsiString() : AnsiString(std::strerror(error));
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

}  // namespace tarnwick
