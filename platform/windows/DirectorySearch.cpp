#include "platform/DirectorySearch.h"

#include <windows.h>

#include <utility>

namespace tarnwick {

struct TSearchRec::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD excluded = 0;  // attribute bits that pass an entry over

    ~State() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::FindClose(handle);
        }
    }
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

namespace {

// Moves on from the entry in `data` to the first one that the attribute set lets through, and
// fills `rec` with it. Matching, letter case and order are the file system's own.
int TakeEntry(TSearchRec& rec, WIN32_FIND_DATAA& data) {
    TSearchRec::State& state = *rec.state;
    while ((data.dwFileAttributes & state.excluded) != 0) {
        if (!::FindNextFileA(state.handle, &data)) {
            return 1;
        }
    }
    rec.Name = data.cFileName;
    rec.Attr = static_cast<int>(data.dwFileAttributes);
    return 0;
}

}  // namespace

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    auto state = std::make_unique<TSearchRec::State>();
    state->excluded = static_cast<DWORD>(~attr & (faHidden | faSysFile | faVolumeID | faDirectory));
    WIN32_FIND_DATAA data;
    state->handle = ::FindFirstFileA(pattern.c_str(), &data);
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
    WIN32_FIND_DATAA data;
    if (!::FindNextFileA(rec.state->handle, &data)) {
        return 1;
    }
    return TakeEntry(rec, data);
}

std::vector<AnsiString> ListFolders(const AnsiString& folder) {
    std::vector<AnsiString> names;
    TSearchRec search;
    for (int result = FindFirst(folder + "*.*", faDirectory, search); result == 0;
         result = FindNext(search)) {
        if ((search.Attr & faDirectory) != 0 && search.Name != "." && search.Name != "..") {
            names.push_back(std::move(search.Name));
        }
    }
    FindClose(search);
    return names;
}

void FindClose(TSearchRec& rec) {
    rec.state.reset();
}

}  // namespace tarnwick
