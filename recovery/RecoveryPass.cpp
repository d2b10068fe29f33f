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
#include "platform/StorageRoot.h"
#include "recovery/CommitLoop.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/PassJournal.h"
#include "recovery/PassTally.h"
#include "recovery/RepairExecEntry.h"
#include "recovery/RewriteSteps.h"
#include "text/Exception.h"
#include "text/Format.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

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
    RewriteSteps steps(folders, settings, context, journal, tally);
    if (CommitLoop<RewriteSteps>(steps, folders.size(), settings.Jobs, settings.StopRequested)
            .Run()) {
        summary.end = PassEnd::Stopped;
    }
    // Old journals go at the end of a pass that kept one, however it ends.
    journal.Prune();
    sink.PassEnded(summary);
    tally.RaiseFailure();
    return summary;
}

}  // namespace tarnwick
