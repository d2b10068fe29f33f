/*
 * Records a directory tree as a map from relative path to kind, mode and content, and compares two
 * such records. The constructor hands its empty map to a recursive walk that fills it, one call
 * per folder. Comparing reads only the two finished maps, so later changes on disk don't affect
 * it.
 */
#include "TreeSnapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

// `relative` is empty for the root and otherwise ends in "/", so plain concatenation builds paths:
// "Alpha/" and "new.7z" give the key "Alpha/new.7z".
void Walk(const std::string& root, const std::string& relative, bool withJournal,
          std::map<std::string, TreeSnapshot::Entry>& entries) {
    DIR* dir = ::opendir((root + relative).c_str());
    if (dir == nullptr) {
        throw std::runtime_error("cannot list " + root + relative);
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // Following "." or ".." would recurse without end. The journal is skipped only at the top
        // level; "Alpha/.tarnwick" is still recorded.
        if (name == "." || name == ".." ||
            (!withJournal && relative.empty() && name == ".tarnwick")) {
            continue;
        }
        const std::string path = relative + name;
        const std::string full = root + path;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0) {
            throw std::runtime_error("cannot examine " + full);
        }
        // The mask drops the file type bits, which `kind` stands for.
        TreeSnapshot::Entry entry{'?', static_cast<unsigned>(info.st_mode & 07777), {}};
        if (S_ISREG(info.st_mode)) {
            entry.kind = 'f';
            const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            ssize_t got;
            while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
                entry.content.append(buffer, static_cast<std::size_t>(got));
            }
            if (fd >= 0) {
                ::close(fd);
            }
        } else if (S_ISLNK(info.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t length = ::readlink(full.c_str(), target, sizeof target);
            // readlink() adds no terminating null, so its count sets the length; a failure's -1
            // gives empty content.
            entry.content.assign(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        } else if (S_ISFIFO(info.st_mode)) {
            // A FIFO is not opened, since a blocking open for reading would wait for a writer.
            entry.kind = 'p';
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = 'd';
        }
        entries[path] = entry;
        if (entry.kind == 'd') {
            Walk(root, path + "/", withJournal, entries);
        }
    }
    ::closedir(dir);
}

}  // namespace

TreeSnapshot::TreeSnapshot(const std::string& root, bool withJournal) {
    Walk(root, "", withJournal, entries_);
}

std::vector<std::string> TreeSnapshot::Differences(const TreeSnapshot& later) const {
    std::vector<std::string> differences;
    for (const auto& [path, entry] : entries_) {
        const auto found = later.entries_.find(path);
        if (found == later.entries_.end()) {
            differences.push_back("-" + path);
        } else if (!(found->second == entry)) {
            differences.push_back("~" + path);
        }
    }
    for (const auto& [path, entry] : later.entries_) {
        if (entries_.count(path) == 0) {
            differences.push_back("+" + path);
        }
    }
    // The mark is part of the sort key: "+" sorts before "-", and "-" before "~", so additions
    // come first and changes last.
    std::sort(differences.begin(), differences.end());
    return differences;
}
