#pragma once

#include <string_view>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalEntry.h"

namespace tarnwick {

// A journal as read back from its file, with what could not be read of it.
struct JournalFile {
    enum class State {
        Usable,    // the first line names the run
        Empty,     // not one whole line: a run stopped before it changed anything
        Unusable,  // the first line is not the header of a journal this program can read
    };

    AnsiString name;  // file name in the journal folder
    State state = State::Empty;
    AnsiString problem;  // why it is Unusable
    JournalHeader header;
    std::vector<JournalEntry> entries;  // in the order written
    std::size_t entryCount = 0;         // of the entries, also where they are not kept
    std::vector<int> unreadableLines;   // numbers (from 1) of later lines that could not be read
    bool cutShort = false;  // the last line has no line end: cut short while it was written
    bool undone = false;    // a later line marks the run undone
    AnsiString wholeLines;  // the file's bytes up to the end of its last whole line
};

// Reads the journal `name` in `folder` (which ends in PathDelim). A file that cannot be read
// comes back Unusable, saying so; no line is taken on trust: fields of the wrong type, digests
// that are not 64 hexadecimal digits and base64 that does not decode make a line unreadable.
JournalFile ReadJournal(const AnsiString& folder, const AnsiString& name);

// ReadJournal but for the entries, the unreadable lines and the whole lines, which stay empty:
// the state, the header and whether the run was undone, quickly also for a journal of many
// entries.
JournalFile ReadJournalHead(const AnsiString& folder, const AnsiString& name);

// The same in the journal folder `folder`, opened: the file is read only where it is a plain
// file (never through a link), and only up to kJournalReadLimit bytes; a larger one is
// Unusable.
JournalFile ReadJournal(const OwnFolder& folder, const AnsiString& name);
JournalFile ReadJournalHead(const OwnFolder& folder, const AnsiString& name);

// The size of the largest journal that is read: far above a pass over a million game folders.
inline constexpr std::size_t kJournalReadLimit = std::size_t{1} << 30;

// Reads the first line of a journal, `line` without its line end, into `journal.header`; false
// with `journal.problem` saying why when it is not the header of a journal this program reads.
bool ParseJournalHeader(std::string_view line, JournalFile& journal);

// What a later line of a journal holds, as ReadJournal takes it.
enum class JournalLine {
    Entry,       // a rewritten file
    Undone,      // the mark of an undo
    Unreadable,  // anything else
};

// Reads the line `line` (without its line end) after the first, with the entry it holds in
// `entry` where given.
JournalLine ParseJournalLine(std::string_view line, JournalEntry* entry);

// Parses the journal text `content` as ReadJournal does.
JournalFile ParseJournal(const AnsiString& name, const AnsiString& content);

}  // namespace tarnwick
