#pragma once

#include <memory>
#include <vector>

#include "base/AnsiString.h"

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
    // Entries passed over so far because their names cannot be held exactly in the tool's text
    // (on Windows only: a character beyond the ANSI code page, or an ill-formed name), each
    // shown with escapes: never given as an entry, since its name would stand for another.
    std::vector<AnsiString> Inexact;

    struct State;
    std::unique_ptr<State> state;
};

// Starts a search for the entries of a folder that match `pattern`: a folder path followed by a
// wildcard (FileMask rules), such as "/games/Alpha/*.7z". An entry is passed over when its
// attributes hold hidden, system, volume label or folder and `attr` does not. The mask is matched
// by MatchesMask, on Windows on the long name alone (never on a short 8.3 alias); entries come in
// the order of NameComesBefore on every system, never in the file system's. On Linux a name that
// starts with "." is hidden, and symbolic links count as what they point to (a dangling one is
// passed over). On Windows an entry whose name cannot be held exactly, and whose name shown with
// escapes matches, goes to `rec.Inexact`. Gives 0 with the first entry in `rec`, non-zero when
// nothing matches or the folder cannot be listed.
int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec);

// Gives 0 with the next entry in `rec`, non-zero after the last one.
int FindNext(TSearchRec& rec);

// The folders in `folder` (a path ending in PathDelim, or empty for the current folder), in the
// order that FindFirst and FindNext give them for `folder + "*.*"` with faDirectory: every
// entry that is a folder but "." and "..", hidden ones passed over. Gives an empty list when the
// folder cannot be listed. Holds the names only, for folders too large to list twice at once.
// On Windows a folder with the system attribute is listed (Windows gives it to a folder with an
// icon of its own); where `passedOver` is given, it gets the folders that are no game folders but
// still to be told: those hidden by their attribute (not by a name that starts with "."), and
// those whose names cannot be held exactly, shown with escapes. Both stay empty on Linux.
struct PassedOverFolders {
    std::vector<AnsiString> hidden;
    std::vector<AnsiString> inexact;
};
std::vector<AnsiString> ListFolders(const AnsiString& folder,
                                    PassedOverFolders* passedOver = nullptr);

// Ends the search. Harmless on a search that never started or has already ended.
void FindClose(TSearchRec& rec);

}  // namespace tarnwick
