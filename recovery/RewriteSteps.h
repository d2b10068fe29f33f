#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/AnsiString.h"
#include "platform/FolderFlushes.h"
#include "recovery/CommitLoop.h"
#include "recovery/PassJournal.h"
#include "recovery/PassSettings.h"
#include "recovery/PassTally.h"
#include "recovery/PreparedFolder.h"
#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// What a recovery pass does with each game folder of its listing in the CommitLoop: read its
// launcher and plan the rewrite (InspectExecEntry), stage the new content ahead, journal it,
// check the file once more and rename, and tell the outcome to the tally. Read, Stage and Bytes
// may run on several threads at once; the rest runs on the pass's thread.
class RewriteSteps {
public:
    using Item = PreparedFolder;

    // Folders prepared ahead per job: enough to keep every job busy while the folder in turn is
    // committed and told, and while the job that has it is held up (on a loaded machine, a
    // thread waiting for a processor stops every job once the window beyond the folder in turn
    // is full), and for each wake-up of an idle job to begin several folders rather than one or
    // two (waking a thread costs as much as reading a launcher); few enough that memory does not
    // grow with the storage, and the byte budget bounds it for large launchers.
    static constexpr std::size_t kWindowPerJob = 32;

    // Every argument outlives the steps.
    RewriteSteps(const std::vector<AnsiString>& folders, const PassSettings& settings,
                 const RecoveryContext& context, PassJournal& journal, PassTally& tally)
        : folders_(folders),
          settings_(settings),
          context_(context),
          journal_(journal),
          tally_(tally) {}

    // Folders finished together at most per job: a run's journal flush stands for many
    // rewrites, and what the run holds while the window fills again stays half of what the
    // window holds.
    std::size_t RunLength(unsigned jobs) const { return jobs * (kWindowPerJob / 2); }
    // What is read ahead holds about as much text as one largest launcher per job.
    std::size_t ByteBudget(unsigned jobs) const;

    void ReaderStarts();
    Item Read(std::size_t index) const;
    bool ToStage(const Item& item) const { return item.file != nullptr; }
    void Stage(Item& item) const;
    bool HoldsFiles(const Item& item) const { return item.file != nullptr; }
    std::size_t Bytes(const Item& item) const;
    bool EndsRun(const Item& item) const { return item.unstaged; }

    Item Alone(std::size_t index) const { return Read(index); }
    bool OutOfRoom(const Item& item) const { return item.outOfRoom; }
    RunEnd Unready(const Item&) const { return RunEnd::Redo; }
    bool ToCommit(const Item& item) const { return item.outcome.kind == Outcome::Changed; }
    Journaled Record(std::span<Item> items, bool roomAhead);
    void Withdraw(std::size_t lines) { journal_.Withdraw(lines); }
    Committed Commit(Item& item, FolderFlushes* flushes) const;
    bool Tell(const Item& item) { return tally_.Tell(item.outcome); }
    bool Ended() const { return tally_.Ended(); }

private:
    const std::vector<AnsiString>& folders_;
    const PassSettings& settings_;
    const RecoveryContext& context_;
    PassJournal& journal_;
    PassTally& tally_;
};

}  // namespace tarnwick
