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

FolderOutcome NoDesktopEntry(const AnsiString& folder, const AnsiString& desktopEntry) {
    FolderOutcome outcome;
    outcome.folder = folder;
    outcome.desktopEntry = desktopEntry;
    outcome.kind = Outcome::NoDesktopEntry;
    return outcome;
}

// The undo journal of a pass, or nothing where it keeps none: each rewritten file's line is on
// disk before the file is replaced, so that after a crash at any moment the journal covers
// every change, and a line whose change was not made after all is taken back.
class PassJournal {
public:
    explicit PassJournal(const PassSettings& settings) {
        if (settings.Mode == RecoveryMode::Repair && settings.KeepJournal) {
            JournalHeader header;
            header.root = settings.RootPath;
            header.mask = settings.FileMask;
            header.version = TARNWICK_VERSION;
            journal_.emplace(settings.RootPath, std::move(header));
        }
    }

    // Records the changes of `outcomes` that are rewrites, in one flush. When the journal cannot
    // be written, the first of them becomes WriteFailed with the reason, nothing is recorded,
    // and it gives that one's place; else outcomes.size().
    template <typename Outcomes>
    std::size_t Record(Outcomes&& outcomes) {
        if (!journal_) {
            return outcomes.size();
        }
        std::vector<JournalEntry> entries;
        for (FolderOutcome& outcome : outcomes) {
            if (outcome.kind == Outcome::Changed) {
                entries.push_back(JournalEntryFor(outcome));
            }
        }
        try {
            journal_->Record(entries);
            return outcomes.size();
        } catch (const EJournalException& e) {
            failure_ = e;
        }
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            FolderOutcome& outcome = outcomes[i];
            if (outcome.kind == Outcome::Changed) {
                outcome.kind = Outcome::WriteFailed;
                outcome.error = failure_->Message();
                return i;
            }
        }
        return outcomes.size();
    }

    // Takes back the lines of the last `count` changes recorded.
    void Withdraw(std::size_t count) {
        if (journal_) {
            journal_->Withdraw(count);
        }
    }

    // The failure that ended the journal, if it did: no file may change after it.
    const std::optional<EJournalException>& Failure() const { return failure_; }

    // Old journals go at the end of a pass that kept one.
    void Prune(const AnsiString& rootPath) const {
        if (journal_ && !journal_->FileName().empty()) {
            PruneJournals(rootPath);
        }
    }

private:
    std::optional<JournalWriter> journal_;
    std::optional<EJournalException> failure_;
};

// One game folder, done in one go: its desktop entry file is looked for and repaired, its
// change journaled first.
FolderOutcome RepairFolder(const AnsiString& folder, const RecoveryContext& context,
                           PassJournal& journal) {
    const AnsiString desktopEntry = DesktopEntryOf(folder);
    if (!FileExists(context.RootPath + desktopEntry)) {
        return NoDesktopEntry(folder, desktopEntry);
    }
    FolderOutcome outcome = InspectExecEntry(folder, desktopEntry, context);
    std::span<FolderOutcome> one(&outcome, 1);
    if (outcome.kind == Outcome::Changed && journal.Record(one) == 1) {
        CommitRewrite(outcome, context);
        if (outcome.kind == Outcome::WriteFailed) {
            journal.Withdraw(1);
        }
    }
    return outcome;
}

// The same, ahead of the folder's turn: every read, and of a rewrite the new content staged.
PreparedFolder PrepareFolder(const AnsiString& folder, const RecoveryContext& context) {
    PreparedFolder prepared;
    const AnsiString desktopEntry = DesktopEntryOf(folder);
    if (!FileExists(context.RootPath + desktopEntry)) {
        prepared.outcome = NoDesktopEntry(folder, desktopEntry);
        return prepared;
    }
    prepared.outcome = InspectExecEntry(folder, desktopEntry, context);
    if (prepared.outcome.kind == Outcome::Changed) {
        prepared.staged = StageRewrite(prepared.outcome, context);
    }
    return prepared;
}

// Folders prepared ahead per job: enough to keep every job busy while the folder in turn is
// committed and told, few enough that memory does not grow with the storage.
constexpr std::size_t kWindowPerJob = 4;

// Folders prepared ahead that are finished together at most: the journal lines of their
// rewrites go to disk in one flush, where each flush costs as much as a whole rewrite.
constexpr std::size_t kRunLength = 32;

// The outcomes of a run of prepared folders, as PassJournal::Record takes them.
struct RunOutcomes {
    std::vector<PreparedFolder>& run;
    std::size_t from;
    std::size_t to;

    struct Iterator {
        PreparedFolder* at;
        FolderOutcome& operator*() const { return at->outcome; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    Iterator begin() { return {run.data() + from}; }
    Iterator end() { return {run.data() + to}; }
    std::size_t size() const { return to - from; }
    FolderOutcome& operator[](std::size_t i) { return run[from + i].outcome; }
};

// Rewrites among the outcomes of run[from, to).
std::size_t RewritesIn(const std::vector<PreparedFolder>& run, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) {
        count += run[i].outcome.kind == Outcome::Changed ? 1 : 0;
    }
    return count;
}

}  // namespace

PassSummary RunRecoveryPass(const PassSettings& settings, OutcomeSink& sink) {
    const RecoveryContext context{settings.RootPath, settings.FileMask, settings.Mode};
    PassStart start{settings.RootPath, settings.FileMask, settings.Mode, settings.KeepGoing, 0};
    PassSummary summary;

    const AnsiString unreadable = FolderListingProblem(settings.RootPath);
    if (!unreadable.empty()) {
        sink.PassStarted(start);
        summary.end = PassEnd::StorageUnreadable;
        summary.error = unreadable;
        sink.PassEnded(summary);
        throw Exception(Format("cannot read the games storage \"%s\": ", settings.RootPath) +
                        unreadable);
    }

    // Plain files of the storage are no game folders, and hidden folders are passed over.
    const std::vector<AnsiString> folders = ListFolders(settings.RootPath);
    start.folders = summary.folders = static_cast<int>(folders.size());
    sink.PassStarted(start);

    PassJournal journal(settings);

    // With more than one job, the folders after the one in turn are read, and their rewrites
    // staged, on threads of their own; each is still finished and told in the listing's order.
    std::optional<ReadAhead> ahead;
    if (settings.Jobs > 1 && folders.size() > 1) {
        const auto jobs = static_cast<unsigned>(settings.Jobs);
        ahead.emplace(folders.size(), jobs, jobs * kWindowPerJob,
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

    std::size_t index = 0;  // the folder in turn
    // Tells the folder in turn. A failed write ends the pass unless KeepGoing; without its
    // journal no file may change, so that ends the pass even with KeepGoing.
    const auto tell = [&](const FolderOutcome& outcome) {
        ++index;
        ++summary.foldersDone;
        ++summary.counts[static_cast<std::size_t>(outcome.kind)];
        if (outcome.kind == Outcome::Changed || outcome.kind == Outcome::WouldChange) {
            ++summary.recovered;
        } else if (outcome.kind == Outcome::WriteFailed) {
            ++summary.writeFailures;
        }
        sink.FolderDone(outcome);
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

    while (index < folders.size()) {
        if (stopAsked()) {
            summary.end = PassEnd::Stopped;
            break;
        }
        if (!ahead) {
            tell(RepairFolder(folders[index], context, journal));
            continue;
        }

        // A run: the folder in turn and those after it that are prepared already, up to the
        // first whose rewrite could not be staged, which is done again in one go after them.
        std::vector<PreparedFolder> run;
        run.push_back(ahead->Take());
        while (run.size() < kRunLength && index + run.size() < folders.size() &&
               !(run.back().outcome.kind == Outcome::Changed && !run.back().staged.Staged())) {
            std::optional<PreparedFolder> next = ahead->TryTake();
            if (!next) {
                break;
            }
            run.push_back(std::move(*next));
        }
        // Members that may be finished as prepared; after them, one that is done again.
        std::size_t ready = run.size();
        if (run.back().outcome.kind == Outcome::Changed && !run.back().staged.Staged()) {
            --ready;
        }
        // Lines at the journal's end for rewrites of the run not made yet. Where the journal
        // fails, the first rewrite has become WriteFailed, and telling it ends the pass.
        std::size_t recorded = 0;
        if (const std::size_t journaled = journal.Record(RunOutcomes{run, 0, ready});
            journaled < ready) {
            ready = journaled + 1;
        } else {
            recorded = RewritesIn(run, 0, ready);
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
                member.staged.Discard();
                tell(member.outcome);
                continue;
            }
            // The content was read a while ago; a launcher edited since must not get a rewrite
            // of the old one. Its line and those after it go, and it is done again.
            if (!member.staged.TargetHolds(member.outcome.contentBefore)) {
                journal.Withdraw(recorded);
                redo = m;
                break;
            }
            CommitStagedRewrite(member.outcome, member.staged, context, flushes);
            --recorded;
            if (member.outcome.kind == Outcome::WriteFailed) {
                // Its line and those after it go; a pass that goes on records the later ones
                // anew.
                journal.Withdraw(recorded + 1);
                recorded = 0;
                if (settings.KeepGoing) {
                    const std::size_t later = m + 1;
                    if (const std::size_t journaled =
                            journal.Record(RunOutcomes{run, later, ready});
                        later + journaled < ready) {
                        ready = later + journaled + 1;
                    } else {
                        recorded = RewritesIn(run, later, ready);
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
            tell(RepairFolder(folders[index], context, journal));
        }
    }
    end();
    return summary;
}

int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode) {
    ActivityLogSink sink(log);
    return RunRecoveryPass(PassSettings{rootPath, fileMask, mode}, sink).recovered;
}

}  // namespace tarnwick
