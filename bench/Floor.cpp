// The least file-system work that a recovery pass over a games storage needs, done as plainly as
// possible: list the storage, read each game folder's desktop entry file, test the archive path
// of its Exec value and, where that names no file, list the folder for an archive. It logs and
// writes nothing; the figures of the real pass are held against it.
//
//   tarnwick-bench-floor [--safe] [--threads N] ROOT [SUFFIX]   (SUFFIX: the archive ending,
//                                                                ".7z" by default; N: 1 by
//                                                                default)
//
// With N threads, the storage is listed once and its game folders are then taken one after the
// other by whichever thread is free, each doing the same work: the least that N threads of a check
// need. Prints one line of counts, so that none of the work can be left out.
//
// With --safe, the same work as a pass must do it, never following a link out of the storage:
// the storage is opened once, and every file and folder is looked up beneath it (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS). The launcher is opened, its size taken (fstat) and
// read; the archive path is opened with O_PATH and its kind taken from the descriptor (fstat); a
// folder to list is opened beneath the storage and listed from its descriptor. That is the least
// a pass that keeps to the storage can do, where a plain stat of a path would follow any link.
// With N threads, each keeps a table of open files of its own, as the pass's workers do. The
// counts are those of the plain floor wherever no link leads out of the storage.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return got == 0;
}

// The archive path of the Exec value of `content`: the run that starts with `folder` and "/"
// after a blank or a quote, up to the next quote or, outside quotes, the next blank.
std::string_view ArchivePath(std::string_view content, std::string_view folder) {
    const std::size_t line = content.find("\nExec=");
    if (line == std::string_view::npos) {
        return {};
    }
    const std::size_t valueStart = line + 6;
    const std::size_t valueEnd = std::min(content.find('\n', valueStart), content.size());
    const std::string_view value = content.substr(valueStart, valueEnd - valueStart);
    for (std::size_t at = value.find(folder); at != std::string_view::npos;
         at = value.find(folder, at + 1)) {
        const bool starts = at == 0 || value[at - 1] == ' ' || value[at - 1] == '"';
        if (!starts || at + folder.size() >= value.size() || value[at + folder.size()] != '/') {
            continue;
        }
        const bool quoted = at > 0 && value[at - 1] == '"';
        const std::size_t end = quoted ? value.find('"', at) : value.find(' ', at + folder.size());
        return value.substr(at, std::min(end, value.size()) - at);
    }
    return {};
}

// Whether the listing `dir` names a file that ends in `suffix`; closes `dir`.
bool ListsArchive(DIR* dir, std::string_view suffix) {
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() >= suffix.size() && ::strncasecmp(name.data() + name.size() - suffix.size(),
                                                          suffix.data(), suffix.size()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool HoldsArchive(const std::string& folder, std::string_view suffix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    return ListsArchive(dir, suffix);
}

// The descriptor of `relative` looked up beneath the folder open as `rootFd` in one call, as a
// pass looks its files up: no link is followed out of it, nor any magic link of /proc. -1 where
// it names nothing there. A kernel without openat2 ends the program: a floor that fell back to
// other calls would be no floor of the pass.
int OpenBeneath(int rootFd, const char* relative, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd, relative, &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        std::perror("openat2");
        std::exit(1);
    }
    return static_cast<int>(fd);
}

// Reads the launcher `relative` beneath `rootFd` as a pass reads it: opened, its size taken from
// the descriptor, and read in one call of one byte more than that size where it has not grown
// meanwhile.
bool ReadFileBeneath(int rootFd, const std::string& relative, std::string& content) {
    content.clear();
    const int fd = OpenBeneath(rootFd, relative.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
    std::size_t want = expected + 1;
    ssize_t got;
    for (;;) {
        const std::size_t size = content.size();
        content.resize(size + want);
        got = ::read(fd, content.data() + size, want);
        content.resize(size + static_cast<std::size_t>(got < 0 ? 0 : got));
        if (got <= 0 || (content.size() == expected && static_cast<std::size_t>(got) < want)) {
            break;
        }
        want = 65536;
    }
    ::close(fd);
    return got >= 0;
}

// What the work over some game folders found.
struct Counts {
    long withoutEntry = 0, present = 0, stale = 0, archives = 0;
};

// The work of one game folder `folder` of the storage `root` (ending in "/").
void CheckFolder(const std::string& root, std::string_view folder, std::string_view suffix,
                 std::string& content, std::string& path, Counts& counts) {
    const std::size_t dot = folder.rfind('.');
    path.assign(root).append(folder).append("/").append(folder.substr(0, dot));
    path.append(".desktop");
    if (!ReadFile(path, content)) {
        ++counts.withoutEntry;
        return;
    }
    const std::string_view archive = ArchivePath(content, folder);
    if (archive.empty()) {
        return;
    }
    path.assign(root).append(archive);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ++counts.present;
        return;
    }
    ++counts.stale;
    if (HoldsArchive(root + std::string(folder), suffix)) {
        ++counts.archives;
    }
}

// The same work of `folder`, each look-up beneath the storage open as `rootFd`.
void CheckFolderBeneath(int rootFd, std::string_view folder, std::string_view suffix,
                        std::string& content, std::string& path, Counts& counts) {
    const std::size_t dot = folder.rfind('.');
    path.assign(folder).append("/").append(folder.substr(0, dot)).append(".desktop");
    if (!ReadFileBeneath(rootFd, path, content)) {
        ++counts.withoutEntry;
        return;
    }
    const std::string_view archive = ArchivePath(content, folder);
    if (archive.empty()) {
        return;
    }
    // O_PATH looks the archive up and opens nothing of it; its kind comes from the descriptor.
    path.assign(archive);
    const int fd = OpenBeneath(rootFd, path.c_str(), O_PATH);
    if (fd >= 0) {
        struct stat info {};
        const bool file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        if (file) {
            ++counts.present;
            return;
        }
    }
    ++counts.stale;
    path.assign(folder);
    const int listing = OpenBeneath(rootFd, path.c_str(), O_RDONLY | O_DIRECTORY);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    if (ListsArchive(dir, suffix)) {
        ++counts.archives;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    bool safe = false;
    int first = 1;
    for (;;) {
        if (first < argc && std::string_view(argv[first]) == "--safe") {
            safe = true;
            first += 1;
        } else if (first + 1 < argc && std::string_view(argv[first]) == "--threads") {
            threads = std::atoi(argv[first + 1]);
            first += 2;
        } else {
            break;
        }
    }
    if (argc - first < 1 || argc - first > 2 || threads < 1) {
        std::fprintf(stderr, "usage: tarnwick-bench-floor [--safe] [--threads N] ROOT [SUFFIX]\n");
        return 2;
    }
    std::string root = argv[first];
    if (root.back() != '/') {
        root += '/';
    }
    const std::string_view suffix = argc - first == 2 ? argv[first + 1] : ".7z";

    // The storage is opened once, as a pass opens it, for the look-ups beneath it; it is listed
    // by its path in both modes, as a pass lists it.
    const int rootFd = safe ? ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* storage = safe && rootFd < 0 ? nullptr : ::opendir(root.c_str());
    if (storage == nullptr) {
        std::perror(root.c_str());
        return 1;
    }
    const auto check = [&](std::string_view folder, std::string& content, std::string& path,
                           Counts& counts) {
        if (safe) {
            CheckFolderBeneath(rootFd, folder, suffix, content, path, counts);
        } else {
            CheckFolder(root, folder, suffix, content, path, counts);
        }
    };
    long folders = 0;
    Counts total;
    if (threads == 1) {
        std::string content;
        std::string path;
        while (const dirent* entry = ::readdir(storage)) {
            if (entry->d_type != DT_DIR || entry->d_name[0] == '.') {
                continue;
            }
            ++folders;
            check(entry->d_name, content, path, total);
        }
    } else {
        // The storage is listed first, as a pass lists it, and the folders are then taken one
        // after the other by whichever thread is free.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(storage)) {
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        std::vector<Counts> counts(static_cast<std::size_t>(threads));
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        std::latch started(threads);
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                if (safe) {
                    // The pass's workers keep tables of open files of their own, so that their
                    // several opens and closes a folder do not wait for each other on the lock
                    // of the process's: the floor of its work is taken the same way. No folder is
                    // begun before every worker has its table, as in the pass.
                    ::unshare(CLONE_FILES);
                    started.arrive_and_wait();
                }
                std::string content;
                std::string path;
                for (std::size_t i = next++; i < names.size(); i = next++) {
                    check(names[i], content, path, counts[static_cast<std::size_t>(t)]);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        folders = static_cast<long>(names.size());
        for (const Counts& c : counts) {
            total.withoutEntry += c.withoutEntry;
            total.present += c.present;
            total.stale += c.stale;
            total.archives += c.archives;
        }
    }
    ::closedir(storage);
    if (rootFd >= 0) {
        ::close(rootFd);
    }
    std::printf(
        "%ld folders, %ld without a desktop entry file, %ld present, %ld stale, %ld with "
        "an archive\n",
        folders, total.withoutEntry, total.present, total.stale, total.archives);
    return 0;
}
