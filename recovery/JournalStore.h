#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/AnsiString.h"
#include "recovery/JournalReader.h"

namespace tarnwick {

// How many runs the journal folder keeps; older journals go at the end of a run.
inline constexpr std::size_t kJournalsKept = 50;

// The journal folder of the storage `rootPath` (which ends in PathDelim): .tarnwick/journal/ in
// it, ending in PathDelim.
AnsiString JournalFolder(const AnsiString& rootPath);

// Makes the journal folder and the hidden folder around it, or finds them made. False with
// `reason` when they cannot be made.
bool MakeJournalFolder(const AnsiString& rootPath, AnsiString& reason);

// The file names of the journals in the journal folder, oldest first; none when the folder is
// missing or cannot be listed. Names sort as the runs' start times do.
std::vector<AnsiString> JournalNames(const AnsiString& rootPath);

// Removes the oldest journals until at most `kept` are left. Reports nothing: a journal that
// cannot be removed stays, and is tried again at the end of the next run.
void PruneJournals(const AnsiString& rootPath, std::size_t kept = kJournalsKept);

// Marks `journal` undone at `time` by the undo whose journal is `by`: the file is replaced all at
// once with its whole lines and the mark, so that a crash leaves it marked or as it was, and a
// line cut short is left out. False when the file cannot be replaced.
bool MarkUndone(const AnsiString& rootPath, const JournalFile& journal, const AnsiString& time,
                const AnsiString& by);

// A moment as the journal writes it, in UTC: 2026-12-16T02:47:34.123456Z.
AnsiString JournalTimeText(std::chrono::system_clock::time_point time);

// The name of the journal of a run that started at `time`: 20261216-024734-123456.jsonl, so that
// names sort as times do.
AnsiString JournalFileName(std::chrono::system_clock::time_point time);

}  // namespace tarnwick
