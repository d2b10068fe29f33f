#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalReader.h"

namespace tarnwick {

// How many runs the journal folder keeps; older journals go at the end of a run.
inline constexpr std::size_t kJournalsKept = 50;

// Opens the journal folder of `root` and, with `create`, makes it and the hidden folder around
// it. Through plain folders only: where .tarnwick or .tarnwick/journal is a link or anything but
// a folder, it comes back closed with `problem` saying so; a folder missing without `create`
// comes back closed without a problem.
OwnFolder OpenJournalFolder(const StorageRoot& root, bool create, AnsiString& problem);

// Whether `name` is one that JournalFileName gives.
bool IsJournalName(const AnsiString& name);

// The file names of the journals in the journal folder, oldest first; none when the folder is
// missing, cannot be listed, or is refused. Only plain files with the names that journals get
// count. Names sort as the runs' start times do.
std::vector<AnsiString> JournalNames(const OwnFolder& folder);

// Removes the oldest journals until at most `kept` are left, oldest by the start time written
// in each, and never the journal `own` of the run in hand. Only plain files with the names that
// journals get are counted and removed. Reports nothing: a journal that cannot be removed stays,
// and is tried again at the end of the next run. The folder is the one of `root`, the storage
// opened by the run, whatever its path leads to now.
void PruneJournals(const StorageRoot& root, std::size_t kept = kJournalsKept,
                   const AnsiString& own = AnsiString());

// Removes what a killed run left staged in the journal folder.
void SweepJournalStaging(const StorageRoot& root);

// A moment as the journal writes it, in UTC: 2026-12-16T02:47:34.123456Z.
AnsiString JournalTimeText(std::chrono::system_clock::time_point time);

// The start time that the journal name `name` stands for, as JournalTimeText writes it; `name`
// itself when it is no journal's name.
AnsiString JournalTimeFromName(const AnsiString& name);

// The name of the journal of a run that started at `time`: 20261216-024734-123456.jsonl, so that
// names sort as times do.
AnsiString JournalFileName(std::chrono::system_clock::time_point time);

}  // namespace tarnwick
