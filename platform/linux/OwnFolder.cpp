/*
 * Opens a chain of folders beneath a storage one step at a time, then works on files relative to
 * the descriptor of the last. Links, plain files and folders of other users are refused at each
 * step, and the listing and reading methods apply the ownership test to the files too. A file is
 * read whole, by its two ends, or through a FileReader that holds its own descriptor. Rewriting
 * stages a new file, renames it over the old name and then flushes the folder. An OwnFolder that
 * did not open is still a valid object, and its methods check for that first.
 */
#include "platform/StorageRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/DurableAppendFile.h"
#include "platform/StagedReplacement.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/ReplacementTarget.h"
#include "platform/linux/StagedReplacementState.h"
#include "platform/linux/StagingFolder.h"
#include "platform/linux/SystemError.h"

// The tool's own folders beneath the storage, and the files read from them a piece at a time.

namespace tarnwick {

OwnFolder::OwnFolder() : handle_(std::make_unique<Handle>()) {}
// Defined here, where Handle is a complete type, as unique_ptr needs in order to destroy it.
OwnFolder::~OwnFolder() = default;
OwnFolder::OwnFolder(OwnFolder&&) noexcept = default;
OwnFolder& OwnFolder::operator=(OwnFolder&&) noexcept = default;

bool OwnFolder::IsOpen() const {
    // The handle is null after a move from this object; the descriptor is invalid when Open gave
    // up or was never called.
    return handle_ != nullptr && handle_->fd.valid();
}

// Each name is opened relative to the folder before it, so no longer path is ever resolved anew. A
// folder that is missing while `create` is false gives a closed result with `problem` left empty,
// which tells it apart from a refusal.
OwnFolder OwnFolder::Open(const StorageRoot& root, const std::vector<AnsiString>& names,
                          bool create, AnsiString& problem) {
    OwnFolder opened;
    problem.clear();
    if (!root.IsOpen()) {
        problem = root.Problem();
        return opened;
    }
    // A duplicate, because the loop closes `folder` at each step while the root keeps its own
    // descriptor. With `names` empty the result is the storage's top folder itself.
    FileDescriptor folder(::fcntl(root.Native().fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) {
        // Out of descriptors: said as such, not as what the next call makes of a closed one.
        problem = std::strerror(errno);
        return opened;
    }
    AnsiString shown;
    for (const AnsiString& name : names) {
        // For the names "a" and "b" this reads "a", then "a/b"; it serves the messages only.
        shown += shown.empty() ? name : "/" + name;
        // A name that exists already is no failure: EEXIST passes on to the opening below, which
        // decides whether it is a real folder.
        if (create && ::mkdirat(folder.get(), name.c_str(), 0755) == 0) {
            // The new name must outlive a crash as the files put in the folder do.
            FileDescriptor synced(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (synced.valid()) {
                ::fsync(synced.get());
            }
        } else if (create && errno != EEXIST) {
            problem = SystemErrorText(errno);
            return opened;
        }
        FileDescriptor next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            if (errno == ENOENT && !create) {
                return opened;
            }
            // With O_PATH and O_DIRECTORY together a link gives ENOTDIR just as a plain file does,
            // so one message covers both.
            problem = errno == ELOOP || errno == ENOTDIR
                          ? "\"" + shown + "\" is a link or no folder, and is not used"
                          : AnsiString(std::strerror(errno));
            return opened;
        }
        // What another user made here could hand this one's runs journals of their choosing.
        struct stat info {};
        if (::fstat(next.get(), &info) != 0 || !IsOwnersOrSystems(info)) {
            problem = "\"" + shown + "\" belongs to another user, and is not used";
            return opened;
        }
        // The move closes the parent, so the depth of the chain does not add to the descriptors
        // held.
        folder = std::move(next);
    }
    opened.handle_->fd = std::move(folder);
    return opened;
}

// The names come in the order the system lists them, unsorted. A folder that is closed or cannot
// be listed gives the same empty list as one without matches.
std::vector<AnsiString> OwnFolder::ListFiles(const AnsiString& suffix) const {
    std::vector<AnsiString> names;
    // The held descriptor is only a path and cannot be listed. The fresh one passes to fdopendir,
    // and closedir closes it; only when fdopendir fails must it be closed by hand.
    const int listing =
        IsOpen() ? ::openat(handle_->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* folder = listing < 0 ? nullptr : ::fdopendir(listing);
    if (folder == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const AnsiString name = entry->d_name;
        // The length is tested first, as the subtraction would wrap for a name shorter than the
        // suffix. With ".log", the name "x.log" is compared from position 1.
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        // A plain file of this user's own: one that another user put here is none of its.
        struct stat info {};
        // Some file systems leave the type unknown, so fstatat settles it; entries of another
        // known type are dropped without that call.
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
            ::fstatat(handle_->fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && IsOwnersOrSystems(info)) {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    return names;
}

StorageRoot::ReadResult OwnFolder::Read(const AnsiString& name, AnsiString& content,
                                        std::size_t limit) const {
    content.clear();
    if (!IsOpen()) {
        return StorageRoot::ReadResult::Missing;
    }
    FileDescriptor file(::openat(handle_->fd.get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (!file.valid()) {
        if (errno == ENOENT) {
            return StorageRoot::ReadResult::Missing;
        }
        // O_NOFOLLOW makes a link fail with ELOOP, and opening a socket gives ENXIO: both mean
        // that the name is no plain file.
        return errno == ELOOP || errno == ENXIO ? StorageRoot::ReadResult::NotFile
                                                : StorageRoot::ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return StorageRoot::ReadResult::Failed;
    }
    // The test is made on the open descriptor, so the file judged is the one read even if the name
    // is replaced meanwhile.
    if (!IsOwnersOrSystems(info)) {
        return StorageRoot::ReadResult::NotFile;
    }
    return ReadOpenFile(file.get(), info, content, limit);
}

// A caller must be ready for an empty `tail` on success: a short file comes back whole in `head`.
StorageRoot::ReadResult OwnFolder::ReadEnds(const AnsiString& name, std::size_t bytes,
                                            AnsiString& head, AnsiString& tail) const {
    head.clear();
    tail.clear();
    if (!IsOpen()) {
        return StorageRoot::ReadResult::Missing;
    }
    FileDescriptor file(::openat(handle_->fd.get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (!file.valid()) {
        return errno == ENOENT                    ? StorageRoot::ReadResult::Missing
               : errno == ELOOP || errno == ENXIO ? StorageRoot::ReadResult::NotFile
                                                  : StorageRoot::ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return StorageRoot::ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode) || !IsOwnersOrSystems(info)) {
        return StorageRoot::ReadResult::NotFile;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Up to this size the two ends would touch or overlap. With `bytes` at 100, a file of 180 is
    // read whole, while one of 500 gives bytes 0 to 99 and 400 to 499.
    if (size <= 2 * static_cast<std::uint64_t>(bytes)) {
        return ReadOpenFile(file.get(), info, head, 2 * bytes);
    }
    // pread may give less than asked, so it is repeated from where it stopped. Reaching the end
    // early counts as a failure here, since the size seen above promised these bytes.
    const auto readAt = [&](AnsiString& into, off_t at) {
        into.resize(bytes);
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n =
                ::pread(file.get(), into.data() + got, bytes - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        into.resize(got);
        return got == bytes;
    };
    if (!readAt(head, 0) || !readAt(tail, static_cast<off_t>(size - bytes))) {
        head.clear();
        tail.clear();
        return StorageRoot::ReadResult::Failed;
    }
    return StorageRoot::ReadResult::Read;
}

FileReader::FileReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
FileReader::~FileReader() = default;

// The size as it was at opening; a file that grows later does not change it, though ReadAt can
// reach the added bytes.
std::uint64_t FileReader::Size() const {
    return handle_->size;
}

// True with `into` shorter than `bytes` means that the end of the file was reached: in a file of
// 100 bytes, 20 asked for at offset 90 give 10, and at offset 100 none. Only a system error gives
// false. pread moves no file position, so calls may come in any order.
bool FileReader::ReadAt(std::uint64_t offset, std::size_t bytes, AnsiString& into) const {
    into.resize(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(handle_->fd.get(), into.data() + got, bytes - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            into.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    into.resize(got);
    return true;
}

// The reader takes over the descriptor, so it goes on reading the same file after this folder is
// closed or the name is replaced or removed.
std::unique_ptr<FileReader> OwnFolder::OpenToRead(const AnsiString& name,
                                                  StorageRoot::ReadResult& result) const {
    if (!IsOpen()) {
        result = StorageRoot::ReadResult::Missing;
        return nullptr;
    }
    FileDescriptor file(::openat(handle_->fd.get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (!file.valid()) {
        result = errno == ENOENT                    ? StorageRoot::ReadResult::Missing
                 : errno == ELOOP || errno == ENXIO ? StorageRoot::ReadResult::NotFile
                                                    : StorageRoot::ReadResult::Failed;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        result = StorageRoot::ReadResult::Failed;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode) || !IsOwnersOrSystems(info)) {
        result = StorageRoot::ReadResult::NotFile;
        return nullptr;
    }
    auto handle = std::make_unique<FileReader::Handle>();
    handle->fd = std::move(file);
    handle->size = static_cast<std::uint64_t>(info.st_size);
    result = StorageRoot::ReadResult::Read;
    return std::unique_ptr<FileReader>(new FileReader(std::move(handle)));
}

// A missing name gives false, just as a refused removal does.
bool OwnFolder::RemoveFile(const AnsiString& name) const {
    struct stat info {};
    // unlinkat never follows a link; the check keeps a link or a folder of the name in place.
    return IsOpen() &&
           ::fstatat(handle_->fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && ::unlinkat(handle_->fd.get(), name.c_str(), 0) == 0;
}

namespace {

// Replaces the plain file `name` of the folder `folder` with what `write` puts into the open new
// file, as OwnFolder::Rewrite does.
Status RewriteWith(const OwnFolder& folder, const AnsiString& name,
                   const std::function<bool(int)>& write) {
    if (!folder.IsOpen()) {
        return Failure{"the folder is missing", FailureKind::NotFound};
    }
    ReplacementTarget target;
    // A duplicate, so that the target can close its descriptor while the folder keeps its own.
    target.folder.Reset(::fcntl(folder.Native().fd.get(), F_DUPFD_CLOEXEC, 0));
    target.name = name;
    target.shown = "journal";
    if (AnsiString problem = CheckTarget(target); !problem.empty()) {
        return Failure{problem};
    }
    StagedReplacement::StatePointer state;
    if (Status staged = StageWith(target, write, state, true); !staged.ok()) {
        return staged;
    }
    // The rename swaps the files in one step: whoever opens the name gets the whole old file or
    // the whole new one.
    if (::renameat(state->staging.get(), state->temporary.c_str(), state->folder.get(),
                   state->name.c_str()) != 0) {
        // Kept before the clean-up, whose own system calls may change errno.
        const int error = errno;
        state->Remove();
        return WriteFailure(error, state->shown);
    }
    ::unlinkat(state->folder.get(), kStagingFolder, AT_REMOVEDIR);
    // The flush comes last so that it covers both the rename and the removal of the staging
    // folder.
    SyncFolder(state->folder.get());
    return {};
}

}  // namespace

Status OwnFolder::Rewrite(const AnsiString& name, const AnsiString& content) const {
    return RewriteWith(*this, name, [&](int fd) { return WriteAll(fd, content); });
}

// Builds the new file from the first `kept` bytes of the present one and then `appended`; what
// followed the kept part is dropped. A file of 500 bytes with 300 kept and 20 appended becomes one
// of 320.
Status OwnFolder::RewriteKeeping(const AnsiString& name, std::uint64_t kept,
                                 const AnsiString& appended) const {
    if (!IsOpen()) {
        return Failure{"the folder is missing", FailureKind::NotFound};
    }
    FileDescriptor from(::openat(handle_->fd.get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (!from.valid()) {
        return SystemFailure(errno);
    }
    // The part kept goes over in pieces of a bounded size, whatever the file's size.
    const auto copy = [&](int to) {
        std::vector<char> piece(std::size_t{1} << 20);
        std::uint64_t done = 0;
        while (done < kept) {
            // The smaller value is chosen in 64 bits before narrowing. With full reads, 2,500,000
            // bytes go over as 1,048,576 twice and then 402,848.
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kept - done));
            const ssize_t got = ::pread(from.get(), piece.data(), want, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0) {
                    // pread sets no errno at the end of a file, so one is given here for the
                    // failure to carry a reason.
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

}  // namespace tarnwick
