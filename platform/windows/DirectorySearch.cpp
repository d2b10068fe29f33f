#include "platform/DirectorySearch.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/windows/WideText.h"
#include "text/FileMask.h"

namespace tarnwick {

struct TSearchRec::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD excluded = 0;  // attribute bits that pass an entry over
    AnsiString mask;

    ~State() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::FindClose(handle);
        }
    }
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

// Moves on from the entry in `data` to the first one that the attribute set and the mask let
// through, and fills `rec` with it. The order is the file system's.
int TakeEntry(TSearchRec& rec, WIN32_FIND_DATAW& data) {
    TSearchRec::State& state = *rec.state;
    for (;; data.cFileName[0] = L'\0') {
        if (data.cFileName[0] == L'\0' && !::FindNextFileW(state.handle, &data)) {
            return 1;
        }
        if ((data.dwFileAttributes & state.excluded) != 0) {
            continue;
        }
        std::optional<AnsiString> name = TextFromWide(data.cFileName);
        if (!name) {
            AnsiString shown = EscapedText(data.cFileName);
            if (MatchesMask(shown, state.mask)) {
                rec.Inexact.push_back(std::move(shown));
            }
            continue;
        }
        if (!MatchesMask(*name, state.mask)) {
            continue;
        }
        rec.Name = std::move(*name);
        rec.Attr = static_cast<int>(data.dwFileAttributes);
        return 0;
    }
}

}  // namespace

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    rec.Inexact.clear();
    auto state = std::make_unique<TSearchRec::State>();
    state->excluded = static_cast<DWORD>(~attr & (faHidden | faSysFile | faVolumeID | faDirectory));
    // The folder is what comes before the last delimiter; "/" counts as "\".
    const std::size_t split = pattern.find_last_of("\\/:");
    const AnsiString folder =
        split == AnsiString::npos ? AnsiString() : pattern.substr(0, split + 1);
    state->mask = pattern.substr(folder.size());
    WIN32_FIND_DATAW data;
    state->handle = FindAll(folder, data);
    if (state->handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    rec.state = std::move(state);
    return TakeEntry(rec, data);
}

int FindNext(TSearchRec& rec) {
    if (!rec.state) {
        return 1;
    }
    WIN32_FIND_DATAW data;
    data.cFileName[0] = L'\0';
    return TakeEntry(rec, data);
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
    return names;
}

void FindClose(TSearchRec& rec) {
    rec.state.reset();
}

}  // namespace tarnwick
