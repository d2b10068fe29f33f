// The least file-system work that a recovery pass over a games storage needs, done as plainly as
// possible: list the storage, read each game folder's desktop entry file, test the archive path
// of its Exec value and, where that names no file, list the folder for an archive. It logs and
// writes nothing; the figures of the real pass are held against it.
//
//   tarnwick-bench-floor [--threads N] ROOT [SUFFIX]   (SUFFIX: the archive ending, ".7z" by
//                                                       default; N: 1 by default)
//
// With N threads, the storage is listed once and its game folders are then taken one after the
// other by whichever thread is free, each doing the same work: the least that N threads of a check
// need. Prints one line of counts, so that none of the work can be left out.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

bool HoldsArchive(const std::string& folder, std::string_view suffix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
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

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "--threads") {
        threads = std::atoi(argv[2]);
        first = 3;
    }
    if (argc - first < 1 || argc - first > 2 || threads < 1) {
        std::fprintf(stderr, "usage: tarnwick-bench-floor [--threads N] ROOT [SUFFIX]\n");
        return 2;
    }
    std::string root = argv[first];
    if (root.back() != '/') {
        root += '/';
    }
    const std::string_view suffix = argc - first == 2 ? argv[first + 1] : ".7z";

    DIR* storage = ::opendir(root.c_str());
    if (storage == nullptr) {
        std::perror(root.c_str());
        return 1;
    }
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
            CheckFolder(root, entry->d_name, suffix, content, path, total);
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
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                std::string content;
                std::string path;
                for (std::size_t i = next++; i < names.size(); i = next++) {
                    CheckFolder(root, names[i], suffix, content, path,
                                counts[static_cast<std::size_t>(t)]);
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
    std::printf(
        "%ld folders, %ld without a desktop entry file, %ld present, %ld stale, %ld with "
        "an archive\n",
        folders, total.withoutEntry, total.present, total.stale, total.archives);
    return 0;
}
