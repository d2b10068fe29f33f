#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"

namespace tarnwick {

// The journal folder of the storage `rootPath` (which ends in PathDelim): .tarnwick/journal/ in
// it, ending in PathDelim.
AnsiString JournalFolder(const AnsiString& rootPath);

// Makes the journal folder and the hidden folder around it, or finds them made. False with
// `reason` when they cannot be made.
bool MakeJournalFolder(const AnsiString& rootPath, AnsiString& reason);

// The names of the journals of the storage `rootPath`, as JournalNames gives them.
std::vector<AnsiString> JournalNames(const AnsiString& rootPath);

// PruneJournals over the storage `rootPath`, opened for the call.
void PruneJournals(const AnsiString& rootPath, std::size_t kept = kJournalsKept,
                   const AnsiString& own = AnsiString());

// Marks `journal` of the storage `rootPath` undone at `time` by the undo whose journal is `by`,
// as an undo marks the pass it took back. False when the file cannot be replaced.
bool MarkUndone(const AnsiString& rootPath, const JournalFile& journal, const AnsiString& time,
                const AnsiString& by);

// The storage that a StorageJournal opens for itself, before its writer.
struct OpenedStorage {
    explicit OpenedStorage(const AnsiString& rootPath) : root(rootPath) {}
    StorageRoot root;
};

// A journal writer of the storage `rootPath`, which it opens and keeps open as a run does.
class StorageJournal : private OpenedStorage, public JournalWriter {
public:
    StorageJournal(const AnsiString& rootPath, JournalHeader header,
                   std::chrono::system_clock::time_point start = std::chrono::system_clock::now())
        : OpenedStorage(rootPath), JournalWriter(root, std::move(header), start) {}
};

}  // namespace tarnwick
