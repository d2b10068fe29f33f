#include "recovery/ActivityLogSink.h"

#include "recovery/SummaryLines.h"
#include "text/Format.h"
#include "text/VisibleText.h"

namespace tarnwick {

void AddFolderDetails(const FolderOutcome& outcome, bool keepGoing, ActivityLog& log) {
    switch (outcome.kind) {
        case Outcome::Ok:
            log.ExtendLast("OK");
            return;
        case Outcome::NoDesktopEntry:
            log.Add(Format("  desktop entry not found: \"%s\"", VisibleText(outcome.desktopEntry)));
            return;
        case Outcome::FolderNotInExec:
            log.Add(Format("  path entry in Exec value not found: \"%s\"",
                           VisibleText(outcome.execBefore)));
            return;
        case Outcome::TooLarge:
            log.Add(Format("  desktop entry file too large: \"%s\"",
                           VisibleText(outcome.desktopEntry)));
            return;
        case Outcome::ReadFailed:
            log.Add(Format("  desktop entry file cannot be read: \"%s\": ",
                           VisibleText(outcome.desktopEntry)) +
                    VisibleText(outcome.error));
            return;
        case Outcome::NotRecognised:
            log.Add(Format("  path entry in Exec value not recognised: \"%s\"",
                           VisibleText(outcome.execBefore)));
            return;
        case Outcome::LeadsOutside:
            log.Add(Format(
                "  leads out of the games storage, left alone: \"%s\"",
                // The Exec path where that led out; the launcher where it, or the link to
                // it that its rewrite would follow, did.
                VisibleText(outcome.path.empty() || !outcome.newPath.empty() ? outcome.desktopEntry
                                                                             : outcome.path)));
            return;
        case Outcome::ChangedDuring:
            log.Add(Format("  changed during the pass, left as it is: \"%s\"",
                           VisibleText(outcome.desktopEntry)));
            return;
        case Outcome::PassedOver:
            log.Add("  passed over for its attributes: hidden");
            return;
        case Outcome::NameNotExact:
            if (outcome.path.empty()) {
                log.Add(Format("  name cannot be read exactly: \"%s\"", outcome.folder));
                return;
            }
            break;
        default:
            break;
    }

    log.Add(Format("Wrong path in Exec command: \"%s\"", VisibleText(outcome.path)));
    switch (outcome.kind) {
        case Outcome::NoArchive:
            log.Add("  game archive not found");
            break;
        case Outcome::NameNotExact:
            log.Add(Format("  name cannot be read exactly: \"%s\"", outcome.newPath));
            break;
        case Outcome::UnsafeName:
            log.Add(Format("  game archive name cannot be written safely: \"%s\"",
                           VisibleText(outcome.newPath)));
            break;
        case Outcome::Changed:
            log.Add(Format("  changed to: \"%s\"", VisibleText(outcome.newPath)));
            for (const AnsiString& action : outcome.actionsChanged) {
                log.Add(Format("  also changed in action \"%s\"", VisibleText(action)));
            }
            break;
        case Outcome::WouldChange:
        case Outcome::WouldFail:
            log.Add(Format("  would change to: \"%s\"", VisibleText(outcome.newPath)));
            for (const AnsiString& action : outcome.actionsChanged) {
                log.Add(Format("  would also change action \"%s\"", VisibleText(action)));
            }
            if (outcome.kind == Outcome::WouldFail) {
                log.Add("  would fail: " + VisibleText(outcome.error));
            }
            break;
        case Outcome::WriteFailed:
            // Without keep-going the failure ends the pass, whose last line tells it.
            if (keepGoing) {
                log.Add("  cannot write: " + VisibleText(outcome.error));
            }
            break;
        default:
            break;
    }
}

void ActivityLogSink::PassStarted(const PassStart& start) {
    start_ = start;
}

void ActivityLogSink::FolderDone(const FolderOutcome& outcome) {
    // A name that cannot be held exactly is in its escaped form already.
    const bool escaped = outcome.kind == Outcome::NameNotExact && outcome.path.empty();
    log_.Add(
        Format("Processing \"%s\"...", escaped ? outcome.folder : VisibleText(outcome.folder)));
    AddFolderDetails(outcome, start_.keepGoing, log_);
    if (outcome.desktopEntryByFullName) {
        log_.Add(Format("  desktop entry file: \"%s\"", VisibleText(outcome.desktopEntry)));
    }
}

void ActivityLogSink::PassEnded(const PassSummary& summary) {
    switch (summary.end) {
        case PassEnd::StorageUnreadable:
            log_.Add(
                Format("  games storage cannot be read: \"%s\"", VisibleText(start_.rootPath)));
            return;
        case PassEnd::WriteFailed:
        case PassEnd::ReadFailed:
            log_.Add("  pass stopped: " + VisibleText(summary.error));
            return;
        case PassEnd::StorageBusy:
            log_.Add(summary.error);
            return;
        case PassEnd::Stopped:
            if (stopWording_ == StopWording::Interrupt) {
                log_.Add(Format("Stopped: %d path(es) recovered before the interrupt",
                                summary.recovered));
                return;
            }
            log_.Add(Format("Stopped after %d", summary.foldersDone) +
                     Format(" of %d folders", summary.folders));
            break;
        case PassEnd::Completed:
            break;
    }
    for (const AnsiString& line : SummaryLines(summary, start_.mode)) {
        log_.Add(line);
    }
}

}  // namespace tarnwick
