/*
 * Keeps a file to which pieces of bytes are added, each one flushed before its success is
 * reported. Both ways of making the file, by path and by name in an open OwnFolder, insist on a
 * new name and flush the file and its folder before handing the object out. Append and CutBack
 * then share one recorded size, the flushed length, which is also where a failed write is cut back
 * to. When the state on disk is in doubt the file is marked broken, and both methods refuse from
 * then on.
 */
#include "platform/DurableAppendFile.h"

#include "platform/StorageRoot.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

struct DurableAppendFile::Handle {
    int fd = -1;
    off_t size = 0;  // bytes that are on disk
    // Nothing clears this once it is set.
    bool broken = false;
};

namespace {

// Flushes the folder that holds `path`, so that a name just made survives a crash.
bool SyncParentFolder(const AnsiString& path) {
    const std::size_t slash = path.rfind('/');
    // The slash stays in the folder's path, so "/log" gives "/" and not an empty path.
    const AnsiString folder =
        slash == AnsiString::npos ? AnsiString(".") : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

}  // namespace

DurableAppendFile::DurableAppendFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

DurableAppendFile::~DurableAppendFile() {
    ::close(handle_->fd);
}

std::unique_ptr<DurableAppendFile> DurableAppendFile::CreateNew(const AnsiString& path,
                                                                bool& exists, AnsiString& reason) {
    exists = false;
    // O_EXCL makes a name already taken, even by a dangling link, fail with EEXIST. O_APPEND puts
    // each write at the current end, which matters after a truncation.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        exists = errno == EEXIST;
        reason = SystemErrorText(errno);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    // From here `file` owns the descriptor, so the early return below closes it.
    std::unique_ptr<DurableAppendFile> file(new DurableAppendFile(std::move(handle)));
    if (::fsync(fd) != 0 || !SyncParentFolder(path)) {
        reason = SystemErrorText(errno);
        ::unlink(path.c_str());
        return nullptr;
    }
    return file;
}

Status DurableAppendFile::Append(const AnsiString& bytes) {
    if (handle_->broken) {
        return Failure{"an earlier write to the file failed"};
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(handle_->fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // fdatasync suffices, since it also writes out a changed length. An empty piece comes here at
    // once and only flushes.
    if (left == 0 && ::fdatasync(handle_->fd) == 0) {
        handle_->size += static_cast<off_t>(bytes.size());
        return {};
    }
    // Kept before the truncation can overwrite errno. With 100 bytes flushed and 12 of a 30-byte
    // piece written, the file is cut from 112 back to 100.
    const int error = errno;
    Failure failure = SystemFailure(error);
    // A piece written in part would run into the next one; without it the file ends where the
    // last whole piece ends, and a full disk may have room again for a later piece.
    const bool cut = ::ftruncate(handle_->fd, handle_->size) == 0 && ::fdatasync(handle_->fd) == 0;
    // Only a full disk followed by a successful cut leaves the file open to later pieces.
    handle_->broken = !(cut && failure.kind == FailureKind::DiskFull);
    return failure;
}

// Takes the last `bytes` bytes off: 30 off 130 leaves 100. Asking for more than the file holds
// changes nothing, but a failed truncation or flush marks the file broken, as its length on disk
// is then unknown.
bool DurableAppendFile::CutBack(std::size_t bytes) {
    if (handle_->broken || static_cast<off_t>(bytes) > handle_->size) {
        return false;
    }
    const off_t size = handle_->size - static_cast<off_t>(bytes);
    if (::ftruncate(handle_->fd, size) != 0 || ::fdatasync(handle_->fd) != 0) {
        handle_->broken = true;
        return false;
    }
    handle_->size = size;
    return true;
}

std::unique_ptr<DurableAppendFile> OwnFolder::CreateAppendFile(const AnsiString& name, bool& exists,
                                                               AnsiString& reason) const {
    exists = false;
    if (!IsOpen()) {
        reason = "the folder is missing";
        return nullptr;
    }
    const int folder = handle_->fd.get();
    const int fd = ::openat(folder, name.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        exists = errno == EEXIST;
        reason = SystemErrorText(errno);
        return nullptr;
    }
    auto handle = std::make_unique<DurableAppendFile::Handle>();
    handle->fd = fd;
    std::unique_ptr<DurableAppendFile> file(new DurableAppendFile(std::move(handle)));
    // The name must outlive a crash as the lines do.
    FileDescriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The folder's own descriptor was opened as a path, which fsync refuses, hence the second one
    // opened for reading.
    if (::fsync(fd) != 0 || !synced.valid() || ::fsync(synced.get()) != 0) {
        reason = SystemErrorText(errno);
        ::unlinkat(folder, name.c_str(), 0);
        return nullptr;
    }
    return file;
}

}  // namespace tarnwick
