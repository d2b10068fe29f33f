#pragma once

#include <cstddef>
#include <vector>

#include "platform/FolderFlushes.h"
#include "recovery/FolderOutcome.h"
#include "recovery/PassJournal.h"
#include "recovery/ReadAhead.h"
#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// Whether the folder read ahead is a rewrite that could not be staged: it is done again in one
// go in its turn.
inline bool LeftToRedo(const PreparedFolder& folder) {
    return folder.outcome.kind == Outcome::Changed && !folder.file->Staged();
}

// A run of folders read ahead, finished in the listing's order: the journal lines of its
// rewrites go to disk in one flush before the first of them is committed, each rewrite is
// committed only while its file is still as it was read, and the line of a rewrite that is not
// made is taken back. Whatever the run does not finish (the pass stops or ends, a member must be
// done again) is discarded, and its lines taken back, when the object goes.
class OrderedCommit {
public:
    // `run` holds the folder in turn and those prepared after it, the last of which may be
    // LeftToRedo. The others outlive the object; `keepGoing` as in PassSettings.
    OrderedCommit(std::vector<PreparedFolder> run, PassJournal& journal,
                  const RecoveryContext& context, FolderFlushes& flushes, bool keepGoing);
    ~OrderedCommit();
    OrderedCommit(const OrderedCommit&) = delete;
    OrderedCommit& operator=(const OrderedCommit&) = delete;

    // Records the lines of the run's rewrites. False where the disk is too full for them, or
    // for a rewrite, with all that is staged ahead: nothing is recorded then, and the pass is to
    // go on one folder at a time, which goes through wherever one job would. Where the journal
    // fails, the first rewrite becomes WriteFailed, and the run ends after it.
    bool Record();

    // The next member finished, valid until the next call: a rewrite committed, or what its
    // failure made of it; any other outcome as it was prepared. Nothing once the run is over:
    // every member finished, a stop asked for (Stopped), or the member in turn is to be done
    // again in one go (RedoNext), as it was edited since it was read or its rewrite not staged.
    const FolderOutcome* Next();

    bool Stopped() const { return stopped_; }
    bool RedoNext() const { return redo_; }

private:
    void RecordAnewFrom(std::size_t later);

    std::vector<PreparedFolder> run_;
    PassJournal& journal_;
    const RecoveryContext& context_;
    FolderFlushes& flushes_;
    const bool keepGoing_;
    std::size_t next_ = 0;      // the member in turn
    std::size_t ready_ = 0;     // members that may be finished as prepared
    std::size_t recorded_ = 0;  // lines at the journal's end for rewrites not made yet
    bool stopped_ = false;
    bool redo_ = false;
};

}  // namespace tarnwick
