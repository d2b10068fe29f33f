#pragma once

#include <map>
#include <string>
#include <vector>

// Everything below a folder as it stands at one moment: each entry's kind, permission bits and
// content (a file's bytes, a symbolic link's target), links never followed.
class TreeSnapshot {
public:
    struct Entry {
        char kind;  // 'f' file, 'd' folder, 'l' symbolic link, 'p' FIFO, '?' other
        unsigned mode;
        std::string content;
        bool operator==(const Entry&) const = default;
    };

    // `root` ends in "/". Relative paths are the keys. The undo journal's folder, .tarnwick/ at
    // the root, is left out unless `withJournal`: tests of their own look into it.
    explicit TreeSnapshot(const std::string& root, bool withJournal = false);

    const std::map<std::string, Entry>& Entries() const { return entries_; }

    // Paths that were added, removed or changed in `later`, sorted, each marked "+", "-" or "~".
    std::vector<std::string> Differences(const TreeSnapshot& later) const;

private:
    std::map<std::string, Entry> entries_;
};
