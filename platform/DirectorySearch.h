#pragma once

#include <memory>
#include <vector>

#include "platform/AnsiString.h"

namespace tarnwick {

// Attribute bits of a directory entry, as Windows numbers them.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
// Neither a regular file nor a folder: a FIFO, a socket or a device (Windows: a device).
inline constexpr int faSpecial = 0x40;
inline constexpr int faAnyFile = 0x3F;

// One directory search: the entry in hand and the platform's state of the search. Destroying
// the record closes the search.
struct TSearchRec {
    TSearchRec();
    ~TSearchRec();
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;

    AnsiString Name;  // name of the entry, without its folder
    int Attr = 0;     // faDirectory, faHidden and faSpecial on Linux; the full set on Windows

    struct State;
    std::unique_ptr<State> state;
};

// Starts a search for the entries of a folder that match `pattern`: a folder path followed by a
// wildcard (FileMask rules), such as "/games/Alpha/*.7z". An entry is passed over when its
// attributes hold hidden, system, volume label or folder and `attr` does not. On Linux a name that
// starts with "." is hidden, symbolic links count as what they point to (a dangling one is passed
// over), and entries come in name order: ASCII letter case folded first, then byte order.
// Gives 0 with the first entry in `rec`, non-zero when nothing matches or the folder cannot be
// listed.
int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec);

// Gives 0 with the next entry in `rec`, non-zero after the last one.
int FindNext(TSearchRec& rec);

// The folders in `folder` (a path ending in PathDelim, or empty for the current folder), in the
// order that FindFirst and FindNext give them for `folder + "*.*"` with faDirectory: every
// entry that is a folder but "." and "..", hidden ones passed over. Gives an empty list when the
// folder cannot be listed. Holds the names only, for folders too large to list twice at once.
std::vector<AnsiString> ListFolders(const AnsiString& folder);

// Ends the search. Harmless on a search that never started or has already ended.
void FindClose(TSearchRec& rec);

}  // namespace tarnwick
