#include "recovery/RecoveryPass.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/FolderFlushes.h"
#include "platform/StorageRoot.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/OrderedCommit.h"
#include "recovery/PassJournal.h"
#include "recovery/PassLines.h"
#include "recovery/ReadAhead.h"
#include "recovery/RepairExecEntry.h"
#include "text/Exception.h"
#include "text/Format.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

AnsiString DesktopEntryOf(const AnsiString& folder) {
    // A name of ASCII bytes alone, without a delimiter, as nearly every folder's is: each byte is
    // a character on every code page, so that ChangeFileExt's walk by characters comes down to
    // the last dot.
    if (std::all_of(folder.begin(), folder.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        folder.find_first_of("/\\:") == AnsiString::npos) {
        AnsiString entry;
        entry.reserve(2 * folder.size() + 9);
        entry.append(folder).append(1, PathDelim).append(folder, 0, folder.rfind('.'));
        return entry.append(".desktop");
    }
    return folder + PathDelim + ChangeFileExt(folder, ".desktop");
}

bool StopAsked(const PassSettings& settings) {
    return settings.StopRequested != nullptr && settings.StopRequested->load();
}

// Opens the games storage of the pass. Where it cannot be listed or opened, the sink is told the
// start and the end of a pass that saw no folder, and Exception raised.
StorageRoot OpenStorage(const PassSettings& settings, const PassStart& start, PassSummary& summary,
                        OutcomeSink& sink) {
    StorageRoot root(settings.RootPath);
    const Status listing = CanListFolder(settings.RootPath);
    const AnsiString unreadable = !listing.ok() ? listing.cause() : root.Problem();
    if (!unreadable.empty()) {
        sink.PassStarted(start);
        summary.end = PassEnd::StorageUnreadable;
        summary.error = unreadable;
        sink.PassEnded(summary);
        throw Exception(Format("cannot read the games storage \"%s\": ", settings.RootPath) +
                        unreadable);
    }
    return root;
}

// One writer per storage: a repair holds the lock from before its first read to after its last
// write, so that no other pass or undo writes from what this one has not finished. Where it
// cannot be taken, the sink is told the start and the end, and the failure raised.
void LockStorage(std::optional<WriterLock>& lock, const PassSettings& settings,
                 const StorageRoot& root, RecoveryContext& context, const PassStart& start,
                 PassSummary& summary, OutcomeSink& sink) {
    if (settings.Mode != RecoveryMode::Repair) {
        return;
    }
    WriterLockSettings lockSettings = settings.Lock;
    lockSettings.stopRequested = settings.StopRequested;
    try {
        lock.emplace(root, lockSettings);
    } catch (const Exception& e) {
        sink.PassStarted(start);
        summary.end = PassEnd::StorageBusy;
        summary.error = e.Message();
        sink.PassEnded(summary);
        throw;
    }
    // A run that was killed leaves its name in the lock; only after one can anything staged be
    // left, and only then is every folder looked at for it.
    if (lock->LastRunUnfinished()) {
        context.SweepStaged = true;
        SweepJournalStaging(root);
    }
}

// The summary of a pass, kept as each folder is told to the sink, and what ends the pass: a
// failed read or write unless KeepGoing; without its journal no file may change, so that ends
// the pass even with KeepGoing.
class PassTally {
public:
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

void PassTally::End(PassEnd end, AnsiString error, std::exception_ptr failure) {
    summary_.end = end;
    summary_.error = std::move(error);
    failure_ = std::move(failure);
}

bool PassTally::Tell(const FolderOutcome& outcome) {
    Count(outcome);
    // Named only in the failure that ends the pass: most folders end none.
    const auto fileOf = [&] { return settings_.RootPath + outcome.desktopEntry; };
    if (outcome.kind == Outcome::ChangedDuring && !settings_.KeepGoing) {
        const AnsiString error = Format(pass_line::kChangedDuringFailure, fileOf());
        End(PassEnd::WriteFailed, error, std::make_exception_ptr(EIniFileException(error)));
    } else if (outcome.kind == Outcome::ReadFailed && !settings_.KeepGoing) {
        const AnsiString error = Format(pass_line::kReadFailedFailure, fileOf()) + outcome.error;
        End(PassEnd::ReadFailed, error, std::make_exception_ptr(EIniFileException(error)));
    } else if (outcome.kind == Outcome::WriteFailed &&
               (!settings_.KeepGoing || journal_.Failure())) {
        End(PassEnd::WriteFailed, outcome.error,
            journal_.Failure() ? std::make_exception_ptr(*journal_.Failure())
                               : std::make_exception_ptr(EIniFileException(outcome.error)));
    }
    return !Ended();
}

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

// One game folder, done in one go: its desktop entry file is looked for and repaired, its
// change journaled first.
FolderOutcome RepairFolder(const AnsiString& folder, const RecoveryContext& context,
                           PassJournal& journal) {
    if (context.SweepStaged) {
        context.Root->SweepStaged(folder);
    }
    InspectedEntry entry = InspectExecEntry(folder, DesktopEntryOf(folder), context);
    if (entry.outcome.kind == Outcome::Changed && journal.Record(entry.outcome)) {
        CommitRewrite(entry, context);
        if (entry.outcome.kind != Outcome::Changed) {
            journal.Withdraw(1);
        }
    }
    return std::move(entry.outcome);
}

// The same, ahead of the folder's turn: every read. Of a rewrite, StageFolder then stages the
// new content.
PreparedFolder PrepareFolder(const AnsiString& folder, const RecoveryContext& context) {
    // What a killed run left staged here goes first; the lock keeps any other writer away.
    if (context.SweepStaged) {
        context.Root->SweepStaged(folder);
    }
    PreparedFolder prepared;
    static_cast<InspectedEntry&>(prepared) =
        InspectExecEntry(folder, DesktopEntryOf(folder), context);
    return prepared;
}

void StageFolder(PreparedFolder& prepared) {
    prepared.outOfRoom = prepared.file->Stage().problem == "the disk is full";
}

// Folders prepared ahead per job: enough to keep every job busy while the folder in turn is
// committed and told, and while the job that has it is held up (on a loaded machine, a thread
// waiting for a processor stops every job once the window beyond the folder in turn is full),
// and for each wake-up of an idle job to begin several folders rather than one or two (waking a
// thread costs as much as reading a launcher); few enough that memory does not grow with the
// storage, and the byte budget of ReadAhead bounds it for large launchers.
constexpr std::size_t kWindowPerJob = 32;

// Folders finished together at most per job: a run's journal flush stands for many rewrites,
// and what the run holds while the window fills again stays half of what the window holds.
constexpr std::size_t kRunPerJob = kWindowPerJob / 2;

// The folder in turn, waited for, and those after it that are prepared already, up to the first
// that is LeftToRedo: at most `most`, and at most `left`. The journal lines of a run's rewrites
// go to disk in one flush, which on a disk busy with the rewrites' own flushes waits as long as
// several of them: the longer that flush waits, the more folders are ready for the next run,
// so that the flushes of the journal keep pace with the rewrites.
std::vector<PreparedFolder> TakeRun(ReadAhead& ahead, std::size_t left, std::size_t most) {
    return ahead.TakeRun(std::min(most, left), LeftToRedo);
}

// Finishes the folders of the listing in its order, each told as it is done. With one job, one
// after the other on the calling thread; with more, the folders after the one in turn are read,
// and their rewrites staged, on threads of their own, and finished in runs. Every rewrite is on
// disk, and nothing staged is left, once the object is gone.
class FinishInOrder {
public:
    FinishInOrder(const std::vector<AnsiString>& folders, const PassSettings& settings,
                  const RecoveryContext& context, PassJournal& journal, PassTally& tally);

    // Finishes folders until the last is done, a stop is asked for, or the tally ends the pass.
    // True when it stopped: the folder in turn is left as it was, untold.
    bool Run();

private:
    bool FinishOne();
    bool FinishRun();

    const std::vector<AnsiString>& folders_;
    const PassSettings& settings_;
    const RecoveryContext& context_;
    PassJournal& journal_;
    PassTally& tally_;
    std::size_t index_ = 0;  // the folder in turn
    FolderFlushes flushes_;
    std::optional<ReadAhead> ahead_;
};

FinishInOrder::FinishInOrder(const std::vector<AnsiString>& folders, const PassSettings& settings,
                             const RecoveryContext& context, PassJournal& journal, PassTally& tally)
    : folders_(folders),
      settings_(settings),
      context_(context),
      journal_(journal),
      tally_(tally),
      flushes_(static_cast<unsigned>(std::max(settings.Jobs, 1))) {
    if (settings.Jobs > 1 && folders.size() > 1) {
        const auto jobs = static_cast<unsigned>(settings.Jobs);
        // What is read ahead holds about as much text as one largest launcher per job.
        try {
            ahead_.emplace(
                folders.size(), jobs, jobs * kWindowPerJob,
                jobs * std::min(settings.DesktopEntryLimit, kDesktopEntryLimit),
                [this](std::size_t index) { return PrepareFolder(folders_[index], context_); },
                StageFolder);
        } catch (const std::system_error&) {
            // No thread to be had: the pass goes one folder at a time, as with one job.
        }
    }
}

bool FinishInOrder::Run() {
    while (index_ < folders_.size() && !tally_.Ended()) {
        if (StopAsked(settings_)) {
            return true;
        }
        if (ahead_ ? FinishRun() : FinishOne()) {
            return true;
        }
    }
    return false;
}

// The folder in turn, done in one go; true when a stop was seen inside the work on it.
bool FinishInOrder::FinishOne() {
    try {
        const FolderOutcome outcome = RepairFolder(folders_[index_], context_, journal_);
        ++index_;
        tally_.Tell(outcome);
        return false;
    } catch (const EPassStopped&) {
        return true;
    }
}

// A run of folders read ahead, finished in order; true when a stop was seen.
bool FinishInOrder::FinishRun() {
    const std::size_t first = index_;
    {
        std::vector<PreparedFolder> run;
        try {
            run = TakeRun(*ahead_, folders_.size() - index_,
                          static_cast<std::size_t>(settings_.Jobs) * kRunPerJob);
        } catch (const EPassStopped&) {
            return true;
        }
        OrderedCommit commit(std::move(run), journal_, context_, flushes_, settings_.KeepGoing);
        if (!commit.Record()) {
            // What is staged ahead is let go of, and the pass goes on as with one job.
            ahead_.reset();
            return false;
        }
        while (const FolderOutcome* outcome = commit.Next()) {
            ++index_;
            if (!tally_.Tell(*outcome)) {
                return false;
            }
        }
        if (commit.Stopped()) {
            return true;
        }
        if (!commit.RedoNext()) {
            return false;
        }
    }
    // What was prepared after it is dropped, so that it holds no room on the disk, and prepared
    // anew once the folder is done.
    ahead_->DropAhead(index_ + 1);
    if (index_ > first && StopAsked(settings_)) {
        return true;
    }
    return FinishOne();
}

}  // namespace

PassSummary RunRecoveryPass(const PassSettings& settings, OutcomeSink& sink) {
    PassStart start{settings.RootPath, settings.FileMask, settings.Mode, settings.KeepGoing, 0};
    PassSummary summary;
    const StorageRoot root = OpenStorage(settings, start, summary, sink);
    RecoveryContext context{settings.RootPath,      settings.FileMask,         settings.Mode, &root,
                            settings.StopRequested, settings.DesktopEntryLimit};
    std::optional<WriterLock> lock;
    LockStorage(lock, settings, root, context, start, summary, sink);

    // Plain files of the storage are no game folders, and hidden folders are passed over; those
    // hidden by their attribute alone, and those whose names cannot be held exactly, are told.
    PassedOverFolders passedOver;
    const std::vector<AnsiString> folders = ListFolders(settings.RootPath, &passedOver);
    start.folders = summary.folders =
        static_cast<int>(folders.size() + passedOver.hidden.size() + passedOver.inexact.size());
    sink.PassStarted(start);

    PassJournal journal(settings, root);
    PassTally tally(settings, summary, sink, journal);
    tally.TellPassedOver(passedOver);
    if (FinishInOrder(folders, settings, context, journal, tally).Run()) {
        summary.end = PassEnd::Stopped;
    }
    // Old journals go at the end of a pass that kept one, however it ends.
    journal.Prune(settings.RootPath);
    sink.PassEnded(summary);
    tally.RaiseFailure();
    return summary;
}

int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode) {
    ActivityLogSink sink(log);
    PassSettings settings;
    settings.RootPath = rootPath;
    settings.FileMask = fileMask;
    settings.Mode = mode;
    return RunRecoveryPass(settings, sink).recovered;
}

}  // namespace tarnwick
