#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"

namespace tarnwick {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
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

struct StorageRoot::Handle {
    FileDescriptor fd;  // the top folder, opened as a path
    AnsiString real;    // its path with every link resolved, for links that name it by path
};

struct FileReader::Handle {
    FileDescriptor fd;
    std::uint64_t size = 0;
};

struct OwnFolder::Handle {
    FileDescriptor fd;  // opened as a path, never through a link
};

// A file found beneath a storage: the folder that holds it, opened, and its name there. Links
// on the way, the file's own included, have been followed while they stayed inside.
struct FoundFile {
    FileDescriptor folder;
    AnsiString name;
    Reach reach = Reach::Missing;
    int error = 0;  // the system's error, for Failed
};

// Opens `relative` beneath the storage with `flags` (O_CLOEXEC added; with O_PATH a FIFO or a
// device is not opened for real). Gives -1 with `reach` set when it cannot: Outside where a
// link leads out of the storage. `error` is set to the system's error for Failed.
int OpenBeneath(const StorageRoot::Handle& root, const AnsiString& relative, int flags,
                Reach& reach, int& error);

// Finds the folder and name of the file `relative` beneath the storage, the file's own link
// followed while it stays inside and belongs to this user or the system (else Outside),
// without opening the file itself.
FoundFile FindBeneath(const StorageRoot::Handle& root, const AnsiString& relative);

// Whether the file that `info` describes belongs to the user this process runs as, or to the
// system's own user: only those are trusted with the tool's own files.
inline bool IsOwnersOrSystems(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// The open(2) flags of a read that no FIFO or terminal put in the file's place can stall.
inline constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Writes the `left` bytes at `data` to the descriptor `fd`, however many calls it takes; false,
// with errno set, when a write fails.
inline bool WriteAll(int fd, const char* data, std::size_t left) {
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

// The same for the whole of `content`.
inline bool WriteAll(int fd, const AnsiString& content) {
    return WriteAll(fd, content.data(), content.size());
}

// The identity of the file that `info` describes.
FileIdentity IdentityOf(const struct stat& info);

// Reads the whole of the regular file open as `fd` into `content`, at most `limit` bytes;
// TooLarge (with `content` empty) when it holds more. `info` is its fstat.
StorageRoot::ReadResult ReadOpenFile(int fd, const struct stat& info, AnsiString& content,
                                     std::size_t limit);

}  // namespace tarnwick
