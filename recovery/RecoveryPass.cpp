#include "recovery/RecoveryPass.h"

#include <algorithm>
#include <functional>
#include <optional>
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

// Asked just before a rewritten file is replaced: records the change, or makes the outcome
// WriteFailed and gives false.
using BeforeCommit = std::function<bool(FolderOutcome&)>;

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

// One game folder, done in one go: its desktop entry file is looked for and repaired.
FolderOutcome RepairFolder(const AnsiString& folder, const RecoveryContext& context,
                           const BeforeCommit& beforeCommit) {
    const AnsiString desktopEntry = DesktopEntryOf(folder);
    if (!FileExists(context.RootPath + desktopEntry)) {
        return NoDesktopEntry(folder, desktopEntry);
    }
    FolderOutcome outcome = InspectExecEntry(folder, desktopEntry, context);
    if (outcome.kind == Outcome::Changed && beforeCommit(outcome)) {
        CommitRewrite(outcome, context);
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

// The folder in its turn, from what was prepared ahead: a staged rewrite goes into place. Where
// the stage failed or the file has changed since it was read, what was prepared after it is
// dropped, so that it holds no room on the disk, and the folder is done again in one go.
FolderOutcome FinishInTurn(ReadAhead& ahead, const AnsiString& folder,
                           const RecoveryContext& context, FolderFlushes& flushes,
                           const BeforeCommit& beforeCommit) {
    PreparedFolder prepared = ahead.Take();
    if (prepared.outcome.kind != Outcome::Changed ||
        (prepared.staged.Staged() &&
         CommitStagedRewrite(prepared.outcome, prepared.staged, context, flushes, beforeCommit) !=
             StagedCommit::FileChanged)) {
        return std::move(prepared.outcome);
    }
    ahead.DropAhead();
    return RepairFolder(folder, context, beforeCommit);
}

// Folders prepared ahead per job: enough to keep every job busy while the folder in turn is
// committed and told, few enough that memory does not grow with the storage.
constexpr std::size_t kWindowPerJob = 4;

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

    // Each rewritten file's line is in the journal before the file is replaced, so that after a
    // crash at any moment the journal covers every change. A line that cannot be written keeps
    // that file, and every later one, as it is.
    std::optional<JournalWriter> journal;
    if (settings.Mode == RecoveryMode::Repair && settings.KeepJournal) {
        JournalHeader header;
        header.root = settings.RootPath;
        header.mask = settings.FileMask;
        header.version = TARNWICK_VERSION;
        journal.emplace(settings.RootPath, std::move(header));
    }
    std::optional<EJournalException> unjournaled;
    const BeforeCommit beforeCommit = [&](FolderOutcome& outcome) {
        if (!journal) {
            return true;
        }
        try {
            journal->Record(JournalEntryFor(outcome));
            return true;
        } catch (const EJournalException& e) {
            unjournaled = e;
            outcome.kind = Outcome::WriteFailed;
            outcome.error = e.Message();
            return false;
        }
    };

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
        if (journal && !journal->FileName().empty()) {
            PruneJournals(settings.RootPath);
        }
        sink.PassEnded(summary);
    };

    for (std::size_t index = 0; index < folders.size(); ++index) {
        if (settings.StopRequested != nullptr && settings.StopRequested->load()) {
            summary.end = PassEnd::Stopped;
            break;
        }
        const FolderOutcome outcome =
            ahead ? FinishInTurn(*ahead, folders[index], context, flushes, beforeCommit)
                  : RepairFolder(folders[index], context, beforeCommit);

        ++summary.foldersDone;
        ++summary.counts[static_cast<std::size_t>(outcome.kind)];
        if (outcome.kind == Outcome::Changed || outcome.kind == Outcome::WouldChange) {
            ++summary.recovered;
        } else if (outcome.kind == Outcome::WriteFailed) {
            ++summary.writeFailures;
        }
        sink.FolderDone(outcome);

        // Without its journal no file may change, so that ends the pass even with KeepGoing.
        if (outcome.kind == Outcome::WriteFailed && (!settings.KeepGoing || unjournaled)) {
            summary.end = PassEnd::WriteFailed;
            summary.error = outcome.error;
            end();
            if (unjournaled) {
                throw *unjournaled;
            }
            throw EIniFileException(outcome.error);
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
