#include "recovery/RecoveryPass.h"

#include <optional>
#include <vector>

#include "platform/DirectorySearch.h"
#include "text/Exception.h"
#include "platform/FileSystem.h"
#include "text/Format.h"
#include "text/Path.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"

namespace tarnwick {

namespace {

// The game folders of the storage in its listing's order: every folder but "." and "..".
// Plain files of the storage are no game folders, and hidden folders are passed over.
std::vector<AnsiString> ListGameFolders(const AnsiString& rootPath) {
    std::vector<AnsiString> folders;
    TSearchRec search;
    for (int result = FindFirst(rootPath + "*.*", faDirectory, search); result == 0;
         result = FindNext(search)) {
        if ((search.Attr & faDirectory) != 0 && search.Name != "." && search.Name != "..") {
            folders.push_back(search.Name);
        }
    }
    FindClose(search);
    return folders;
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

    const std::vector<AnsiString> folders = ListGameFolders(settings.RootPath);
    start.folders = summary.folders = static_cast<int>(folders.size());
    sink.PassStarted(start);

    std::optional<JournalWriter> journal;
    if (settings.Mode == RecoveryMode::Repair && settings.KeepJournal) {
        JournalHeader header;
        header.root = settings.RootPath;
        header.mask = settings.FileMask;
        header.version = TARNWICK_VERSION;
        journal.emplace(settings.RootPath, std::move(header));
    }
    // Old journals go at the end of a pass that kept one, however it ends.
    const auto end = [&] {
        if (journal && !journal->FileName().empty()) {
            PruneJournals(settings.RootPath);
        }
        sink.PassEnded(summary);
    };

    for (const AnsiString& folder : folders) {
        if (settings.StopRequested != nullptr && settings.StopRequested->load()) {
            summary.end = PassEnd::Stopped;
            break;
        }
        const AnsiString desktopEntry = folder + PathDelim + ChangeFileExt(folder, ".desktop");
        FolderOutcome outcome;
        std::optional<EJournalException> unjournaled;
        if (FileExists(settings.RootPath + desktopEntry)) {
            outcome = InspectExecEntry(folder, desktopEntry, context);
            if (outcome.kind == Outcome::Changed && journal) {
                // The line first: after a crash at any moment the journal covers every change.
                try {
                    journal->Record(JournalEntryFor(outcome));
                } catch (const EJournalException& e) {
                    unjournaled = e;
                    outcome.kind = Outcome::WriteFailed;
                    outcome.error = e.Message();
                }
            }
            if (outcome.kind == Outcome::Changed) {
                CommitRewrite(outcome, context);
            }
        } else {
            outcome.folder = folder;
            outcome.desktopEntry = desktopEntry;
            outcome.kind = Outcome::NoDesktopEntry;
        }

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
