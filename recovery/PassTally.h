#pragma once

#include <exception>

#include "platform/DirectorySearch.h"
#include "recovery/FolderOutcome.h"
#include "recovery/OutcomeSink.h"
#include "recovery/PassJournal.h"
#include "recovery/PassSettings.h"

namespace tarnwick {

// The summary of a pass, kept as each folder is told to the sink, and what ends the pass: a
// failed read or write unless KeepGoing; without its journal no file may change, so that ends
// the pass even with KeepGoing.
class PassTally {
public:
    // Every argument outlives the tally.
    PassTally(const PassSettings& settings, PassSummary& summary, OutcomeSink& sink,
              const PassJournal& journal)
        : settings_(settings), summary_(summary), sink_(sink), journal_(journal) {}

    // Counts and tells the folder in turn; false when its outcome ends the pass, whose end and
    // error the summary then holds.
    bool Tell(const FolderOutcome& outcome);

    // Tells the folders that the listing passed over: those whose names cannot be held exactly,
    // then those hidden by their attribute alone.
    void TellPassedOver(const PassedOverFolders& passedOver);

    bool Ended() const { return failure_ != nullptr; }
    // Raises the failure that ended the pass, if one did.
    void RaiseFailure() const {
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
    }

private:
    void Count(const FolderOutcome& outcome);
    void End(PassEnd end, AnsiString error, std::exception_ptr failure);

    const PassSettings& settings_;
    PassSummary& summary_;
    OutcomeSink& sink_;
    const PassJournal& journal_;
    std::exception_ptr failure_;
};

}  // namespace tarnwick
