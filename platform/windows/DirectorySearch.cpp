#include "platform/DirectorySearch.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/windows/WideText.h"
#include "text/FileMask.h"
#include "text/NameOrder.h"

namespace tarnwick {

struct TSearchRec::State {
    struct Entry {
        AnsiString name;
        int attr;
    };
    std::vector<Entry> entries;  // in name order
    std::size_t next = 0;
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

namespace {

// Lists every entry of the folder: the mask is matched here, on the long name, since the
// system's own matching also takes the short 8.3 alias ("GAME~1.ZIP" of "game.zipx") and folds
// letters by rules of its own. The basic information leaves the alias out altogether.
HANDLE FindAll(const AnsiString& folder, WIN32_FIND_DATAW& data) {
    const std::optional<std::wstring> path = ExactPath(folder.empty() ? "." : folder);
    if (!path) {
        return INVALID_HANDLE_VALUE;
    }
    std::wstring pattern = *path;
    if (!pattern.ends_with(L'\\')) {
        pattern += L'\\';
    }
    pattern += L'*';
    return ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
}

// Gives the next entry of the search in `rec`.
int Advance(TSearchRec& rec) {
    TSearchRec::State& state = *rec.state;
    if (state.next >= state.entries.size()) {
        return 1;
    }
    TSearchRec::State::Entry& entry = state.entries[state.next++];
    rec.Name = std::move(entry.name);
    rec.Attr = entry.attr;
    return 0;
}

}  // namespace

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    rec.Inexact.clear();
    const auto excluded =
        static_cast<DWORD>(~attr & (faHidden | faSysFile | faVolumeID | faDirectory));
    // The folder is what comes before the last delimiter; "/" counts as "\".
    const std::size_t split = pattern.find_last_of("\\/:");
    const AnsiString folder =
        split == AnsiString::npos ? AnsiString() : pattern.substr(0, split + 1);
    const AnsiString mask = pattern.substr(folder.size());
    WIN32_FIND_DATAW data;
    const HANDLE search = FindAll(folder, data);
    if (search == INVALID_HANDLE_VALUE) {
        return 1;
    }
    auto state = std::make_unique<TSearchRec::State>();
    do {
        if ((data.dwFileAttributes & excluded) != 0) {
            continue;
        }
        std::optional<AnsiString> name = TextFromWide(data.cFileName);
        if (!name) {
            // Where it stands among the others cannot be told from the name shown.
            AnsiString shown = EscapedText(data.cFileName);
            if (MatchesMask(shown, mask)) {
                rec.Inexact.push_back(std::move(shown));
            }
        } else if (MatchesMask(*name, mask)) {
            state->entries.push_back({std::move(*name), static_cast<int>(data.dwFileAttributes)});
        }
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    // The tool's own order, never the file system's, so that one storage gives one choice on
    // every system and file system.
    std::sort(state->entries.begin(), state->entries.end(),
              [](const auto& a, const auto& b) { return NameComesBefore(a.name, b.name); });
    std::sort(rec.Inexact.begin(), rec.Inexact.end(), NameComesBefore);
    rec.state = std::move(state);
    return Advance(rec);
}

int FindNext(TSearchRec& rec) {
    if (!rec.state) {
        return 1;
    }
    return Advance(rec);
}

std::vector<AnsiString> ListFolders(const AnsiString& folder, PassedOverFolders* passedOver) {
    std::vector<AnsiString> names;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindAll(folder, data);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring_view wide = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || wide == L"." ||
            wide == L"..") {
            continue;
        }
        const bool hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        // A name that starts with "." is hidden on every system, and never told.
        if (wide.starts_with(L'.') && hidden) {
            continue;
        }
        std::optional<AnsiString> name = TextFromWide(wide);
        if (!name) {
            if (passedOver != nullptr && !hidden) {
                passedOver->inexact.push_back(EscapedText(wide));
            }
        } else if (hidden) {
            if (passedOver != nullptr && !name->starts_with('.')) {
                passedOver->hidden.push_back(std::move(*name));
            }
        } else if (!name->starts_with('.')) {
            names.push_back(std::move(*name));
        }
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    SortByName(names);
    if (passedOver != nullptr) {
        std::sort(passedOver->hidden.begin(), passedOver->hidden.end(), NameComesBefore);
        std::sort(passedOver->inexact.begin(), passedOver->inexact.end(), NameComesBefore);
    }
    return names;
}

void FindClose(TSearchRec& rec) {
    rec.state.reset();
}

}  // namespace tarnwick
