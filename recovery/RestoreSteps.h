#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/AnsiString.h"
#include "platform/FolderFlushes.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "recovery/CommitLoop.h"
#include "recovery/IniFile.h"
#include "recovery/JournalEntry.h"
#include "recovery/JournalIndex.h"
#include "recovery/JournalWriter.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

// One file of the pass to undo, read, checked and, where it is to be restored, staged ahead of
// its turn.
struct PreparedRestore {
    JournalEntry entry;
    // What was found; Restored: the old content is to be put in place in its turn.
    UndoOutcome outcome = UndoOutcome::Restored;
    AnsiString content;  // what the file held when it was read, for a restore
    AnsiString before;   // what it is to hold again, until staged
    FileIdentity identity;
    StagedReplacement staged;
    AnsiString failure;      // why the old content could not be staged; the undo ends with it
    bool outOfRoom = false;  // ... because the disk is full
    bool untaken = false;    // a stop had come before it was begun: nothing of it was looked at
};

// What an undo does with each entry of the pass it takes up, newest first, in the CommitLoop:
// read and check the file the entry names, stage its old content, journal the restore in the
// undo's own journal, check the file once more and rename, and tell the sink. Read, Stage and
// Bytes may run on several threads at once; the rest runs on the undo's thread.
class RestoreSteps {
public:
    using Item = PreparedRestore;

    // Files read and staged ahead per job: enough to keep every job busy while the file in turn
    // is put in place and told, few enough that memory does not grow with the journal.
    static constexpr std::size_t kWindowPerJob = 4;

    // `order` holds the numbers of the entries of `pass` to undo, in their order; `journal` is
    // the undo's own, or nothing where it keeps none; `writing` false for a dry run. Every
    // argument outlives the steps.
    RestoreSteps(const StorageRoot& root, JournalIndex& pass,
                 const std::vector<std::uint32_t>& order, bool writing,
                 const std::atomic<bool>* stopRequested, std::optional<JournalWriter>& journal,
                 UndoSink& sink, UndoResult& result)
        : root_(root),
          pass_(pass),
          order_(order),
          writing_(writing),
          stopRequested_(stopRequested),
          journal_(journal),
          sink_(sink),
          result_(result) {}

    // Files prepared ahead that are finished together at most: the undo journal's lines of
    // their restores go to disk in one flush.
    std::size_t RunLength(unsigned) const { return 32; }
    // What is read ahead holds about as much text as one largest launcher per job.
    std::size_t ByteBudget(unsigned jobs) const { return jobs * kDesktopEntryLimit; }

    void ReaderStarts();
    Item Read(std::size_t index);
    bool ToStage(const Item& item) const;
    void Stage(Item& item) const;
    bool HoldsFiles(const Item& item) const { return item.staged.Staged(); }
    std::size_t Bytes(const Item& item) const;
    bool EndsRun(const Item& item) const { return item.untaken || !item.failure.empty(); }

    Item Alone(std::size_t index);
    bool OutOfRoom(const Item& item) const { return item.outOfRoom; }
    RunEnd Unready(const Item& item) const;
    bool ToCommit(const Item& item) const;
    Journaled Record(std::span<Item> items, bool roomAhead);
    void Withdraw(std::size_t lines);
    Committed Commit(Item& item, FolderFlushes* flushes) const;
    bool Tell(const Item& item);
    bool Ended() const { return false; }

private:
    const StorageRoot& root_;
    JournalIndex& pass_;
    std::mutex passMutex_;  // the pass's journal is read again by one reader at a time
    const std::vector<std::uint32_t>& order_;
    const bool writing_;
    const std::atomic<bool>* const stopRequested_;
    std::optional<JournalWriter>& journal_;
    UndoSink& sink_;
    UndoResult& result_;
};

}  // namespace tarnwick
