#include "platform/DirectorySearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "text/FileMask.h"
#include "text/NameOrder.h"

namespace tarnwick {

struct TSearchRec::State {
    struct Entry {
        AnsiString name;
        unsigned char type;  // d_type of the listing
    };

    AnsiString folder;  // ends in "/", or empty for the current folder
    std::vector<Entry> entries;
    std::size_t next = 0;
    int excluded = 0;  // attribute bits that pass an entry over
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

namespace {

// Attributes of the entry `name` of `folder`, or -1 when it is to be passed over because it
// cannot be examined (a dangling symbolic link, an entry removed since the listing).
int AttributesOf(const AnsiString& folder, const AnsiString& name, unsigned char type) {
    int attr = name.front() == '.' ? faHidden : 0;
    switch (type) {
        case DT_DIR:
            return attr | faDirectory;
        case DT_REG:
            return attr;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            return attr | faSpecial;
        default: {
            // Links and file systems that do not fill d_type need a look at what the name
            // stands for.
            struct stat info {};
            if (::stat((folder + name).c_str(), &info) != 0) {
                return -1;
            }
            if (S_ISDIR(info.st_mode)) {
                return attr | faDirectory;
            }
            return S_ISREG(info.st_mode) ? attr : (attr | faSpecial);
        }
    }
}

int Advance(TSearchRec& rec) {
    TSearchRec::State& state = *rec.state;
    while (state.next < state.entries.size()) {
        TSearchRec::State::Entry& entry = state.entries[state.next++];
        const int attr = AttributesOf(state.folder, entry.name, entry.type);
        if (attr < 0 || (attr & state.excluded) != 0) {
            continue;
        }
        // An entry is given once: its name moves rather than being copied.
        rec.Name = std::move(entry.name);
        rec.Attr = attr;
        return 0;
    }
    return 1;
}

}  // namespace

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    auto state = std::make_unique<TSearchRec::State>();
    const std::size_t slash = pattern.rfind('/');
    const AnsiString mask = slash == AnsiString::npos ? pattern : pattern.substr(slash + 1);
    state->folder = slash == AnsiString::npos ? AnsiString() : pattern.substr(0, slash + 1);
    state->excluded = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    DIR* dir = ::opendir(state->folder.empty() ? "." : state->folder.c_str());
    if (dir == nullptr) {
        return 1;
    }
    while (const dirent* entry = ::readdir(dir)) {
        AnsiString name = entry->d_name;
        if (MatchesMask(name, mask)) {
            state->entries.push_back({std::move(name), entry->d_type});
        }
    }
    ::closedir(dir);
    std::sort(state->entries.begin(), state->entries.end(),
              [](const auto& a, const auto& b) { return NameComesBefore(a.name, b.name); });

    rec.state = std::move(state);
    return Advance(rec);
}

std::vector<AnsiString> ListFolders(const AnsiString& folder, PassedOverFolders* /*passedOver*/) {
    std::vector<AnsiString> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    // Each entry is judged as it is read, so that only the folders' names are ever held.
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;  // hidden, or "." and ".."
        }
        AnsiString name = entry->d_name;
        const int attr = AttributesOf(folder, name, entry->d_type);
        if (attr >= 0 && (attr & faDirectory) != 0) {
            names.push_back(std::move(name));
        }
    }
    ::closedir(dir);
    SortByName(names);
    return names;
}

int FindNext(TSearchRec& rec) {
    if (!rec.state) {
        return 1;
    }
    return Advance(rec);
}

void FindClose(TSearchRec& rec) {
    rec.state.reset();
}

}  // namespace tarnwick
