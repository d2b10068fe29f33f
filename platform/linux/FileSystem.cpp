#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/StorageRoot.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/SystemError.h"

namespace tarnwick {

namespace {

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

}  // namespace

bool FileExists(const AnsiString& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO put in the file's place from stalling the open.
    return ReadOpenedFile(::open(path.c_str(), kReadFlags), content, limit);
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

Status MakeHiddenFolder(const AnsiString& path) {
    if (::mkdir(path.c_str(), 0755) == 0) {
        // The new name must outlive a crash as the files put in the folder do.
        const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        SyncFolder(slash == AnsiString::npos ? AnsiString(".") : path.substr(0, slash + 1));
        return {};
    }
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return {};
        }
        return Failure{"something that is not a folder has its name"};
    }
    return SystemFailure(error);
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
