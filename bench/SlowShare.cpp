// A slow share to measure on: a FUSE file system that passes every operation through to a
// folder and makes each one wait a fixed time first, as a network share or a spinning disk
// makes each round trip or seek wait.
//
//   tarnwick-slow-share [--latency-ms MS] [--threads N] [--failing NAME]... FOLDER MOUNTPOINT
//                       [FUSE OPTION...]
//
// --latency-ms (default 1, fractions allowed) is added to every request that the kernel sends:
// look-up, attributes, access, listing, open, read, create, write, flush, fsync, rename, unlink,
// link, symbolic links, mkdir, rmdir, mode, owner, times, size, release and statfs. The kernel's
// entry, attribute and negative caches are off, so every look-up of a name reaches the share and
// pays the latency, and its page cache is dropped on each open. The share serves up to
// --threads requests at once (default 64), each waiting on its own thread, so that requests in
// flight together overlap their waits as they would on the wire. Each file named NAME by a
// --failing (in any folder) is listed but answers every look-up and open with an I/O error, as a
// damaged file on a share does.
//
// Without -f the program returns once the share is mounted and serves it in the background until
// it is unmounted (fusermount3 -u MOUNTPOINT, or umount as root). The kernel has no unnamed
// temporary files on such a share, so a program that replaces a file there names its new
// content first, as it does on a network share. The reliability tests mount it where FUSE is at
// hand.
#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

int backing = -1;  // the folder passed through, opened once before mounting
long latencyNanos = 1000000;
std::vector<std::string> failingNames;  // --failing: names whose look-up and open fail

// Whether `path` ends in a name given with --failing: a share's disk error for that file. The
// listing still shows it, as a share whose directory is fine but whose file is damaged does.
bool Failing(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string_view name = slash != nullptr ? slash + 1 : path;
    return std::find(failingNames.begin(), failingNames.end(), name) != failingNames.end();
}

// The name under the backing folder that a FUSE path ("/", "/a/b") stands for.
const char* Relative(const char* path) {
    return path[1] == '\0' ? "." : path + 1;
}

// The library answers a create, mkdir, link or attribute change with the new attributes, which it
// fetches by a getattr of its own. A share answers with them in the same round trip, so that
// getattr is free: an operation that the library follows with one sets this flag.
thread_local bool attributesFollow = false;

// Waits the latency from the moment a request arrives. Every operation calls it first.
void Wait() {
    attributesFollow = false;
    // The default timer slack of 50 µs would add a twentieth to every millisecond.
    thread_local const bool slackSet = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)slackSet;
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += latencyNanos;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Turns the result of a system call into the answer FUSE wants: 0, or the negated errno.
int Result(int status) {
    return status < 0 ? -errno : 0;
}

// An operation whose success the library follows with a getattr.
int ResultWithAttributes(int status) {
    const int result = Result(status);
    attributesFollow = result == 0;
    return result;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* file) {
    if (attributesFollow) {
        attributesFollow = false;
    } else {
        Wait();
    }
    if (file != nullptr) {
        return Result(::fstat(static_cast<int>(file->fh), info));
    }
    if (Failing(path)) {
        return -EIO;
    }
    return Result(::fstatat(backing, Relative(path), info, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
    Wait();
    return Result(::faccessat(backing, Relative(path), mask, 0));
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
    Wait();
    const ssize_t length = ::readlinkat(backing, Relative(path), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    buffer[length] = '\0';
    return 0;
}

// An open folder: the listing and where the last answer ended, so that a listing that the kernel
// asks for in several requests goes on where it stopped.
struct OpenFolder {
    DIR* dir = nullptr;
    dirent* entry = nullptr;
    off_t offset = 0;
};

OpenFolder* FolderOf(fuse_file_info* file) {
    return reinterpret_cast<OpenFolder*>(file->fh);
}

int OpenDir(const char* path, fuse_file_info* file) {
    Wait();
    const int fd = ::openat(backing, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    file->fh = reinterpret_cast<std::uint64_t>(new OpenFolder{dir});
    return 0;
}

// Answers one request of a listing: as many entries as fit, each with the offset after it.
int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* file,
            fuse_readdir_flags) {
    Wait();
    OpenFolder& folder = *FolderOf(file);
    if (offset != folder.offset) {
        ::seekdir(folder.dir, offset);
        folder.entry = nullptr;
        folder.offset = offset;
    }
    for (;;) {
        if (folder.entry == nullptr) {
            errno = 0;
            folder.entry = ::readdir(folder.dir);
            if (folder.entry == nullptr) {
                return -errno;
            }
        }
        struct stat info {};
        info.st_ino = folder.entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(folder.entry->d_type));
        const off_t next = ::telldir(folder.dir);
        if (fill(buffer, folder.entry->d_name, &info, next, fuse_fill_dir_flags{}) != 0) {
            return 0;  // full: the entry is the first of the next request
        }
        folder.entry = nullptr;
        folder.offset = next;
    }
}

int ReleaseDir(const char*, fuse_file_info* file) {
    Wait();
    OpenFolder* folder = FolderOf(file);
    ::closedir(folder->dir);
    delete folder;
    return 0;
}

int FsyncDir(const char*, int dataOnly, fuse_file_info* file) {
    Wait();
    const int fd = ::dirfd(FolderOf(file)->dir);
    return Result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int MakeDir(const char* path, mode_t mode) {
    Wait();
    return ResultWithAttributes(::mkdirat(backing, Relative(path), mode));
}

int RemoveDir(const char* path) {
    Wait();
    return Result(::unlinkat(backing, Relative(path), AT_REMOVEDIR));
}

int Unlink(const char* path) {
    Wait();
    return Result(::unlinkat(backing, Relative(path), 0));
}

int Symlink(const char* target, const char* path) {
    Wait();
    return ResultWithAttributes(::symlinkat(target, backing, Relative(path)));
}

int Link(const char* from, const char* to) {
    Wait();
    return ResultWithAttributes(::linkat(backing, Relative(from), backing, Relative(to), 0));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    Wait();
    return Result(::renameat2(backing, Relative(from), backing, Relative(to), flags));
}

int Chmod(const char* path, mode_t mode, fuse_file_info* file) {
    Wait();
    if (file != nullptr) {
        return ResultWithAttributes(::fchmod(static_cast<int>(file->fh), mode));
    }
    return ResultWithAttributes(::fchmodat(backing, Relative(path), mode, 0));
}

int Chown(const char* path, uid_t owner, gid_t group, fuse_file_info* file) {
    Wait();
    if (file != nullptr) {
        return ResultWithAttributes(::fchown(static_cast<int>(file->fh), owner, group));
    }
    return ResultWithAttributes(
        ::fchownat(backing, Relative(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
    Wait();
    if (file != nullptr) {
        return ResultWithAttributes(::ftruncate(static_cast<int>(file->fh), size));
    }
    const int fd = ::openat(backing, Relative(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    const int result = ResultWithAttributes(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* file) {
    Wait();
    if (file != nullptr) {
        return ResultWithAttributes(::futimens(static_cast<int>(file->fh), times));
    }
    return ResultWithAttributes(::utimensat(backing, Relative(path), times, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* path, fuse_file_info* file) {
    Wait();
    if (Failing(path)) {
        return -EIO;
    }
    const int fd = ::openat(backing, Relative(path), file->flags | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
    Wait();
    const int fd = ::openat(backing, Relative(path), file->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(fd);
    attributesFollow = true;
    return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    Wait();
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    Wait();
    const ssize_t written = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return written < 0 ? -errno : static_cast<int>(written);
}

int StatFs(const char*, struct statvfs* info) {
    Wait();
    return Result(::fstatvfs(backing, info));
}

// Each close() of a descriptor; a deferred write error is reported here, as close() reports it.
int Flush(const char*, fuse_file_info* file) {
    Wait();
    return Result(::close(::dup(static_cast<int>(file->fh))));
}

int Release(const char*, fuse_file_info* file) {
    Wait();
    ::close(static_cast<int>(file->fh));
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* file) {
    Wait();
    const int fd = static_cast<int>(file->fh);
    return Result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

void* Init(fuse_conn_info* connection, fuse_config* config) {
    // Whatever the options say: every look-up, attribute and missing name goes to the share.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    config->auto_cache = 0;
    config->use_ino = 1;
    // An open file that is unlinked or renamed over goes at once, with no hidden file kept for it.
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    // Listings without attributes: each name is then looked up on its own, as a program that
    // tests it does.
    connection->want &= ~FUSE_CAP_READDIRPLUS;
    return nullptr;
}

fuse_operations Operations() {
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.mkdir = MakeDir;
    operations.unlink = Unlink;
    operations.rmdir = RemoveDir;
    operations.symlink = Symlink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = Chmod;
    operations.chown = Chown;
    operations.truncate = Truncate;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = StatFs;
    operations.flush = Flush;
    operations.release = Release;
    operations.fsync = Fsync;
    operations.opendir = OpenDir;
    operations.readdir = ReadDir;
    operations.releasedir = ReleaseDir;
    operations.fsyncdir = FsyncDir;
    operations.init = Init;
    operations.access = Access;
    operations.create = Create;
    operations.utimens = Utimens;
    return operations;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: tarnwick-slow-share [--latency-ms MS] [--threads N] [--failing NAME]... "
                 "FOLDER MOUNTPOINT "
                 "[FUSE OPTION...]\n");
    return 2;
}

// A number from an option's value, or false when it is none or below `least`.
bool ParseNumber(const char* text, double least, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && value >= least;
}

}  // namespace

int main(int argc, char** argv) {
    double latencyMs = 1;
    double threads = 64;
    std::vector<char*> positional;
    std::vector<char*> fuseOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        double* target = argument == "--latency-ms" ? &latencyMs
                         : argument == "--threads"  ? &threads
                                                    : nullptr;
        if (argument == "--failing") {
            if (i + 1 >= argc) {
                return Usage();
            }
            failingNames.emplace_back(argv[++i]);
        } else if (target != nullptr) {
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], target == &threads ? 1 : 0, *target)) {
                return Usage();
            }
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            fuseOptions.push_back(argv[i]);
            // -o takes the next argument with it.
            if (argument == "-o" && i + 1 < argc) {
                fuseOptions.push_back(argv[++i]);
            }
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        return Usage();
    }
    latencyNanos = static_cast<long>(latencyMs * 1e6 + 0.5);
    // Opened before mounting: in the background the program no longer has its working folder.
    backing = ::open(positional[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (backing < 0) {
        std::perror(positional[0]);
        return 1;
    }

    std::string mountOptions = "fsname=tarnwick-slow-share,subtype=slow-share,max_threads=" +
                               std::to_string(static_cast<unsigned>(threads));
    std::vector<char*> fuseArgv{argv[0], positional[1], const_cast<char*>("-o"),
                                mountOptions.data()};
    fuseArgv.insert(fuseArgv.end(), fuseOptions.begin(), fuseOptions.end());
    fuseArgv.push_back(nullptr);
    const fuse_operations operations = Operations();
    return fuse_main(static_cast<int>(fuseArgv.size() - 1), fuseArgv.data(), &operations, nullptr);
}
