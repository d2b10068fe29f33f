#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/AnsiString.h"
#include "recovery/FolderOutcome.h"

namespace tarnwick {

// The layout of the journal's lines that this program writes; a journal of a higher number is
// left alone.
inline constexpr int kJournalFormat = 1;

// The whole content of a file at one moment.
struct FileState {
    std::uint64_t size = 0;
    AnsiString sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const FileState&) const = default;
};

// Size and SHA-256 of `content`.
FileState DescribeContent(std::string_view content);

// One rewritten file: where it is below the storage, what changed in it, and its whole content
// before and after.
struct JournalEntry {
    AnsiString path;  // storage-relative, folders joined by PathDelim
    std::vector<ValueChange> changes;
    FileState before;
    FileState after;
};

enum class JournalKind {
    Pass,  // a recovery pass
    Undo,  // the undo of a pass
};

// The entry of a rewrite that a pass planned (kind Changed): its file, the values changed, and
// the whole content before and after.
JournalEntry JournalEntryFor(const FolderOutcome& outcome);

// The first line of a journal: which run wrote it.
struct JournalHeader {
    JournalKind kind = JournalKind::Pass;
    int format = kJournalFormat;
    AnsiString start;    // start time, UTC, as 2026-12-16T02:47:34.123456Z
    AnsiString root;     // RootPath of the run
    AnsiString mask;     // FileMask of a pass; empty for an undo
    AnsiString version;  // of the program that wrote it
    AnsiString undoes;   // for an undo: the file name of the pass's journal
};

// The lines of a journal, each without its line end; text that is not valid UTF-8 is kept
// exactly beside its readable form.
AnsiString EncodeHeader(const JournalHeader& header);
AnsiString EncodeEntry(const JournalEntry& entry);
// The line that marks a pass undone, at `time`, by the undo whose journal is named `by` (empty
// when that undo kept none).
AnsiString EncodeUndone(const AnsiString& time, const AnsiString& by);

}  // namespace tarnwick
