#include "recovery/RecoveryPass.h"

#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/IniFile.h"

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

    for (const AnsiString& folder : folders) {
        if (settings.StopRequested != nullptr && settings.StopRequested->load()) {
            summary.end = PassEnd::Stopped;
            break;
        }
        const AnsiString desktopEntry = folder + PathDelim + ChangeFileExt(folder, ".desktop");
        FolderOutcome outcome;
        if (FileExists(settings.RootPath + desktopEntry)) {
            outcome = RepairExecEntry(folder, desktopEntry, context);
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

        if (outcome.kind == Outcome::WriteFailed && !settings.KeepGoing) {
            summary.end = PassEnd::WriteFailed;
            summary.error = outcome.error;
            sink.PassEnded(summary);
            throw EIniFileException(outcome.error);
        }
    }
    sink.PassEnded(summary);
    return summary;
}

int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode) {
    ActivityLogSink sink(log);
    return RunRecoveryPass(PassSettings{rootPath, fileMask, mode}, sink).recovered;
}

}  // namespace tarnwick
