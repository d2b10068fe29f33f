/*
 * Adds each folder's outcome to the shared summary, passes it to the sink, and then decides
 * whether that outcome ends the pass. A failure is stored rather than thrown, so RunRecoveryPass
 * can still prune old journals and tell the sink the end before RaiseFailure throws it.
 */
#include "recovery/PassTally.h"

#include <utility>

#include "recovery/IniFile.h"
#include "recovery/PassLines.h"
#include "text/Format.h"

namespace tarnwick {

// The kind's numeric value is its index into counts. The summary is updated before the sink hears
// of the folder.
void PassTally::Count(const FolderOutcome& outcome) {
    ++summary_.foldersDone;
    ++summary_.counts[static_cast<std::size_t>(outcome.kind)];
    if (outcome.kind == Outcome::Changed || outcome.kind == Outcome::WouldChange) {
        ++summary_.recovered;
    } else if (outcome.kind == Outcome::WriteFailed) {
        ++summary_.writeFailures;
    } else if (outcome.kind == Outcome::ReadFailed) {
        ++summary_.readFailures;
    }
    sink_.FolderDone(outcome);
}

// Ended() looks only at failure_, so a null `failure` would leave the pass running.
void PassTally::End(PassEnd end, AnsiString error, std::exception_ptr failure) {
    summary_.end = end;
    summary_.error = std::move(error);
    failure_ = std::move(failure);
}

bool PassTally::Tell(const FolderOutcome& outcome) {
    Count(outcome);
    // Named only in the failure that ends the pass: most folders end none.
    const auto fileOf = [&] { return settings_.RootPath + outcome.desktopEntry; };
    // Ends the pass as WriteFailed, yet Count has added nothing to writeFailures for it.
    if (outcome.kind == Outcome::ChangedDuring && !settings_.KeepGoing) {
        const AnsiString error = Format(pass_line::kChangedDuringFailure, fileOf());
        End(PassEnd::WriteFailed, error, std::make_exception_ptr(EIniFileException(error)));
    } else if (outcome.kind == Outcome::ReadFailed && !settings_.KeepGoing) {
        const AnsiString error = Format(pass_line::kReadFailedFailure, fileOf()) + outcome.error;
        End(PassEnd::ReadFailed, error, std::make_exception_ptr(EIniFileException(error)));
    } else if (outcome.kind == Outcome::WriteFailed &&
               (!settings_.KeepGoing || journal_.Failure())) {
        // A journal failure keeps its own exception type, even when KeepGoing is set.
        End(PassEnd::WriteFailed, outcome.error,
            journal_.Failure() ? std::make_exception_ptr(*journal_.Failure())
                               : std::make_exception_ptr(EIniFileException(outcome.error)));
    }
    return !Ended();
}

// RunRecoveryPass includes these in summary.folders: with 10 listed, 2 hidden and 1 inexact,
// folders is 13 and foldersDone is 3 before the first Tell.
void PassTally::TellPassedOver(const PassedOverFolders& passedOver) {
    const auto tell = [&](const AnsiString& name, Outcome kind) {
        FolderOutcome outcome;
        outcome.folder = name;
        outcome.kind = kind;
        ++summary_.foldersDone;
        ++summary_.counts[static_cast<std::size_t>(kind)];
        sink_.FolderDone(outcome);
    };
    for (const AnsiString& name : passedOver.inexact) {
        tell(name, Outcome::NameNotExact);
    }
    for (const AnsiString& name : passedOver.hidden) {
        tell(name, Outcome::PassedOver);
    }
}

}  // namespace tarnwick
