#include "recovery/RecoveryPass.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/ReadAhead.h"
#include "text/Exception.h"
#include "text/Format.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

AnsiString DesktopEntryOf(const AnsiString& folder) {
    return folder + PathDelim + ChangeFileExt(folder, ".desktop");
}

// The undo journal of a pass, or nothing where it keeps none: each rewritten file's line is on
// disk before the file is replaced, so that after a crash at any moment the journal covers
// every change, and a line whose change was not made after all is taken back.
class PassJournal {
public:
    // `root`, the storage opened by the pass, outlives the journal.
    PassJournal(const PassSettings& settings, const StorageRoot& root) : root_(root) {
        if (settings.Mode == RecoveryMode::Repair && settings.KeepJournal) {
            JournalHeader header;
            header.root = settings.RootPath;
            header.mask = settings.FileMask;
            header.version = TARNWICK_VERSION;
            journal_.emplace(settings.RootPath, std::move(header), std::chrono::system_clock::now(),
                             &root);
        }
    }

    // What Record gives where the disk was full and the caller may make room.
    static constexpr std::size_t kNoRoom = static_cast<std::size_t>(-1);

    // Records the rewrites among `run` in one flush. When the journal cannot be written,
    // nothing is recorded, the first rewrite becomes WriteFailed with the reason, and it gives
    // that one's place; else run.size(). With `roomAhead`, a full disk is no failure yet:
    // nothing is recorded, and it gives kNoRoom.
    std::size_t Record(std::span<PreparedFolder> run, bool roomAhead = false) {
        std::vector<JournalEntry> entries;
        for (const PreparedFolder& folder : run) {
            if (folder.outcome.kind == Outcome::Changed) {
                entries.push_back(JournalEntryFor(folder.outcome));
            }
        }
        if (Write(entries)) {
            return run.size();
        }
        if (roomAhead && failure_->Message().ends_with("the disk is full")) {
            failure_.reset();
            return kNoRoom;
        }
        std::size_t first = 0;
        while (run[first].outcome.kind != Outcome::Changed) {
            ++first;
        }
        Fail(run[first].outcome);
        return first;
    }

    // Records the rewrite `outcome`; when the journal cannot be written, it becomes WriteFailed
    // with the reason, and false comes back.
    bool Record(FolderOutcome& outcome) {
        if (Write({JournalEntryFor(outcome)})) {
            return true;
        }
        Fail(outcome);
        return false;
    }

    // Takes back the lines of the last `count` changes recorded.
    void Withdraw(std::size_t count) {
        if (journal_) {
            journal_->Withdraw(count);
        }
    }

    // The failure that ended the journal, if it did: no file may change after it.
    const std::optional<EJournalException>& Failure() const { return failure_; }

    // Old journals go at the end of a pass that kept one; its own stays.
    void Prune(const AnsiString& rootPath) const {
        if (journal_ && !journal_->FileName().empty()) {
            PruneJournals(rootPath, kJournalsKept, journal_->FileName(), &root_);
        }
    }

private:
    bool Write(const std::vector<JournalEntry>& entries) {
        if (!journal_) {
            return true;
        }
        try {
            journal_->Record(entries);
            return true;
        } catch (const EJournalException& e) {
            failure_ = e;
            return false;
        }
    }
    void Fail(FolderOutcome& outcome) const {
        outcome.kind = Outcome::WriteFailed;
        outcome.error = failure_->Message();
    }

    const StorageRoot& root_;
    std::optional<JournalWriter> journal_;
    std::optional<EJournalException> failure_;
};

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

// The same, ahead of the folder's turn: every read, and of a rewrite the new content staged.
PreparedFolder PrepareFolder(const AnsiString& folder, const RecoveryContext& context) {
    // What a killed run left staged here goes first; the lock keeps any other writer away.
    if (context.SweepStaged) {
        context.Root->SweepStaged(folder);
    }
    PreparedFolder prepared;
    static_cast<InspectedEntry&>(prepared) =
        InspectExecEntry(folder, DesktopEntryOf(folder), context);
    if (prepared.outcome.kind == Outcome::Changed) {
        prepared.outOfRoom = prepared.file->Stage().problem == "the disk is full";
    }
    return prepared;
}

// Folders prepared ahead per job: enough to keep every job busy while the folder in turn is
// committed and told, few enough that memory does not grow with the storage.
constexpr std::size_t kWindowPerJob = 4;

// Folders prepared ahead that are finished together at most: the journal lines of their
// rewrites go to disk in one flush, where each flush costs as much as a whole rewrite.
constexpr std::size_t kRunLength = 32;

// The rewrites among the outcomes of `run`.
std::size_t RewritesIn(std::span<const PreparedFolder> run) {
    return static_cast<std::size_t>(std::count_if(run.begin(), run.end(), [](const auto& folder) {
        return folder.outcome.kind == Outcome::Changed;
    }));
}

}  // namespace

PassSummary RunRecoveryPass(const PassSettings& settings, OutcomeSink& sink) {
    PassStart start{settings.RootPath, settings.FileMask, settings.Mode, settings.KeepGoing, 0};
    PassSummary summary;

    const StorageRoot root(settings.RootPath);
    AnsiString unreadable = FolderListingProblem(settings.RootPath);
    if (unreadable.empty() && !root.IsOpen()) {
        unreadable = root.Problem();
    }
    if (!unreadable.empty()) {
        sink.PassStarted(start);
        summary.end = PassEnd::StorageUnreadable;
        summary.error = unreadable;
        sink.PassEnded(summary);
        throw Exception(Format("cannot read the games storage \"%s\": ", settings.RootPath) +
                        unreadable);
    }
    RecoveryContext context{settings.RootPath,      settings.FileMask,         settings.Mode, &root,
                            settings.StopRequested, settings.DesktopEntryLimit};

    // One writer per storage: a repair holds the lock from before its first read to after its
    // last write, so that no other pass or undo writes from what this one has not finished.
    std::optional<WriterLock> lock;
    if (settings.Mode == RecoveryMode::Repair) {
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
        // A run that was killed leaves its name in the lock; only after one can anything staged
        // be left, and only then is every folder looked at for it.
        if (lock->LastRunUnfinished()) {
            context.SweepStaged = true;
            SweepJournalStaging(root);
        }
    }

    // Plain files of the storage are no game folders, and hidden folders are passed over; those
    // hidden by their attribute alone, and those whose names cannot be held exactly, are told.
    PassedOverFolders passedOver;
    const std::vector<AnsiString> folders = ListFolders(settings.RootPath, &passedOver);
    start.folders = summary.folders =
        static_cast<int>(folders.size() + passedOver.hidden.size() + passedOver.inexact.size());
    sink.PassStarted(start);

    PassJournal journal(settings, root);

    // With more than one job, the folders after the one in turn are read, and their rewrites
    // staged, on threads of their own; each is still finished and told in the listing's order.
    std::optional<ReadAhead> ahead;
    if (settings.Jobs > 1 && folders.size() > 1) {
        const auto jobs = static_cast<unsigned>(settings.Jobs);
        // What is read ahead holds about as much text as one largest launcher per job.
        ahead.emplace(folders.size(), jobs, jobs * kWindowPerJob,
                      jobs * std::min(settings.DesktopEntryLimit, kDesktopEntryLimit),
                      [&](std::size_t index) { return PrepareFolder(folders[index], context); });
    }
    FolderFlushes flushes(static_cast<unsigned>(std::max(settings.Jobs, 1)));
    // Nothing staged for later folders outlives the pass, every rewrite is on disk, and old
    // journals go at the end of a pass that kept one, however it ends.
    const auto end = [&] {
        ahead.reset();
        flushes.Flush();
        journal.Prune(settings.RootPath);
        sink.PassEnded(summary);
    };
    const auto stopAsked = [&] {
        return settings.StopRequested != nullptr && settings.StopRequested->load();
    };

    // A stop seen inside the work on a folder leaves that folder as it was, untold, and ends the
    // pass; true when `work` ended so.
    const auto stoppedInside = [&](const auto& work) {
        try {
            work();
            return false;
        } catch (const EPassStopped&) {
            summary.end = PassEnd::Stopped;
            return true;
        }
    };

    std::size_t index = 0;  // the folder in turn
    // Tells the folder in turn. A failed read or write ends the pass unless KeepGoing; without its
    // journal no file may change, so that ends the pass even with KeepGoing.
    const auto tell = [&](const FolderOutcome& outcome) {
        ++index;
        ++summary.foldersDone;
        ++summary.counts[static_cast<std::size_t>(outcome.kind)];
        if (outcome.kind == Outcome::Changed || outcome.kind == Outcome::WouldChange) {
            ++summary.recovered;
        } else if (outcome.kind == Outcome::WriteFailed) {
            ++summary.writeFailures;
        } else if (outcome.kind == Outcome::ReadFailed) {
            ++summary.readFailures;
        }
        sink.FolderDone(outcome);
        if (outcome.kind == Outcome::ChangedDuring && !settings.KeepGoing) {
            summary.end = PassEnd::WriteFailed;
            summary.error = Format("changed during the pass, left as it is: \"%s\"",
                                   settings.RootPath + outcome.desktopEntry);
            end();
            throw EIniFileException(summary.error);
        }
        if (outcome.kind == Outcome::ReadFailed && !settings.KeepGoing) {
            summary.end = PassEnd::ReadFailed;
            summary.error = Format("desktop entry file cannot be read: \"%s\": ",
                                   settings.RootPath + outcome.desktopEntry) +
                            outcome.error;
            end();
            throw EIniFileException(summary.error);
        }
        if (outcome.kind == Outcome::WriteFailed && (!settings.KeepGoing || journal.Failure())) {
            summary.end = PassEnd::WriteFailed;
            summary.error = outcome.error;
            end();
            if (journal.Failure()) {
                throw *journal.Failure();
            }
            throw EIniFileException(outcome.error);
        }
    };

    const auto tellPassedOver = [&](const AnsiString& name, Outcome kind) {
        FolderOutcome outcome;
        outcome.folder = name;
        outcome.kind = kind;
        ++summary.foldersDone;
        ++summary.counts[static_cast<std::size_t>(kind)];
        sink.FolderDone(outcome);
    };
    for (const AnsiString& name : passedOver.inexact) {
        tellPassedOver(name, Outcome::NameNotExact);
    }
    for (const AnsiString& name : passedOver.hidden) {
        tellPassedOver(name, Outcome::PassedOver);
    }

    while (index < folders.size()) {
        if (stopAsked()) {
            summary.end = PassEnd::Stopped;
            break;
        }
        if (!ahead) {
            if (stoppedInside([&] { tell(RepairFolder(folders[index], context, journal)); })) {
                break;
            }
            continue;
        }

        // A run: the folder in turn and those after it that are prepared already, up to the
        // first whose rewrite could not be staged, which is done again in one go after them.
        std::vector<PreparedFolder> run;
        if (stoppedInside([&] { run.push_back(ahead->Take()); })) {
            break;
        }
        while (run.size() < kRunLength && index + run.size() < folders.size() &&
               !(run.back().outcome.kind == Outcome::Changed && !run.back().file->Staged())) {
            std::optional<PreparedFolder> next = ahead->TryTake();
            if (!next) {
                break;
            }
            run.push_back(std::move(*next));
        }
        // On a nearly full disk, what is staged ahead takes the room that a rewrite and its
        // journal line need: the pass lets go of all of it and goes on one folder at a time,
        // as with one job, so that it goes through wherever one job would.
        const auto oneAtATime = [&] {
            run.clear();
            ahead.reset();
        };
        if (run.back().outOfRoom) {
            oneAtATime();
            continue;
        }
        // Members that may be finished as prepared; after them, one that is done again.
        std::size_t ready = run.size();
        if (run.back().outcome.kind == Outcome::Changed && !run.back().file->Staged()) {
            --ready;
        }
        // Lines at the journal's end for rewrites of the run not made yet. Where the journal
        // fails, the first rewrite has become WriteFailed, and telling it ends the pass.
        std::size_t recorded = 0;
        const std::size_t journaled = journal.Record(std::span(run).first(ready), true);
        if (journaled == PassJournal::kNoRoom) {
            oneAtATime();
            continue;
        }
        if (journaled < ready) {
            ready = journaled + 1;
        } else {
            recorded = RewritesIn(std::span(run).first(ready));
        }

        bool stopped = false;
        std::size_t redo = run.size();  // the member done again in one go, if any
        for (std::size_t m = 0; m < run.size(); ++m) {
            if (m > 0 && stopAsked()) {
                journal.Withdraw(recorded);
                stopped = true;
                break;
            }
            if (m == ready) {
                redo = m;
                break;
            }
            PreparedFolder& member = run[m];
            if (member.outcome.kind != Outcome::Changed) {
                tell(member.outcome);
                continue;
            }
            // The content was read a while ago; a launcher edited since must not get a rewrite
            // of the old one. Its line and those after it go, and it is done again.
            if (!member.file->StillAsRead()) {
                journal.Withdraw(recorded);
                redo = m;
                break;
            }
            CommitStagedRewrite(member, context, flushes);
            --recorded;
            if (member.outcome.kind != Outcome::Changed) {
                // Its line and those after it go; a pass that goes on records the later ones
                // anew.
                journal.Withdraw(recorded + 1);
                recorded = 0;
                if (settings.KeepGoing) {
                    const std::size_t later = m + 1;
                    if (const std::size_t journaled =
                            journal.Record(std::span(run).subspan(later, ready - later));
                        later + journaled < ready) {
                        ready = later + journaled + 1;
                    } else {
                        recorded = RewritesIn(std::span(run).subspan(later, ready - later));
                    }
                }
            }
            tell(member.outcome);
        }
        if (stopped) {
            summary.end = PassEnd::Stopped;
            break;
        }
        if (redo < run.size()) {
            // What was prepared after it is dropped, so that it holds no room on the disk, and
            // prepared anew once the folder is done.
            run.clear();
            ahead->DropAhead(index + 1);
            if (redo > 0 && stopAsked()) {
                summary.end = PassEnd::Stopped;
                break;
            }
            if (stoppedInside([&] { tell(RepairFolder(folders[index], context, journal)); })) {
                break;
            }
        }
    }
    end();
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
