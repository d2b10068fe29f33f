#include "platform/StorageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/linux/Descriptor.h"

namespace tarnwick {

struct StorageLock::Handle {
    FileDescriptor fd;
};

namespace {

// What a holder writes into the lock at most; more is not read.
constexpr std::size_t kHolderLimit = 4096;

AnsiString ReadHolder(int fd) {
    char text[kHolderLimit];
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    return got > 0 ? AnsiString(text, static_cast<std::size_t>(got)) : AnsiString();
}

}  // namespace

StorageLock::StorageLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

StorageLock::~StorageLock() {
    // The text goes before the lock does, so that no later run reads a holder that has gone.
    if (::ftruncate(handle_->fd.get(), 0) == 0) {
        ::fdatasync(handle_->fd.get());
    }
    ::flock(handle_->fd.get(), LOCK_UN);
}

std::unique_ptr<StorageLock> StorageLock::TakeIn(const OwnFolder& folder, const AnsiString& name,
                                                 State& state, AnsiString& text) {
    // O_NONBLOCK: a FIFO put in the lock's place opens at once, and is then refused.
    FileDescriptor fd(::openat(folder.Native().fd.get(), name.c_str(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                               0644));
    if (!fd.valid()) {
        text = errno == ELOOP ? AnsiString("the lock is a link, and is not used")
                              : AnsiString(std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        text = std::strerror(errno);
        return nullptr;
    }
    // A second name would let the holder's text be written into a file elsewhere.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
        text = "the lock is not a plain file, and is not used";
        return nullptr;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            state = State::Busy;
            text = ReadHolder(fd.get());
        } else {
            text = std::strerror(errno);
        }
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->fd = std::move(fd);
    state = State::Held;
    text = ReadHolder(handle->fd.get());
    return std::unique_ptr<StorageLock>(new StorageLock(std::move(handle)));
}

void StorageLock::Describe(const AnsiString& holder) {
    if (::ftruncate(handle_->fd.get(), 0) == 0) {
        const AnsiString text = holder.substr(0, kHolderLimit);
        if (::pwrite(handle_->fd.get(), text.data(), text.size(), 0) ==
            static_cast<ssize_t>(text.size())) {
            ::fdatasync(handle_->fd.get());
        }
    }
}

AnsiString HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return AnsiString();
    }
    return name;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace tarnwick
