/*
 * Turns the reports of a recovery pass into log lines, one folder at a time. PassStarted keeps the
 * settings that the later calls read, so it has to come first; FolderDone then writes a folder's
 * "Processing" line and its details, and PassEnded closes the log with the reason for the end, the
 * summary or both. Details are tried first as a plain outcome and, where that declines, as one
 * with a stale path. Since "OK" is appended to the last line rather than added, nothing may be
 * logged between a folder's line and its details.
 */
#include "recovery/ActivityLogSink.h"

#include "recovery/PassLines.h"
#include "recovery/SummaryLines.h"
#include "text/Format.h"
#include "text/VisibleText.h"

namespace tarnwick {

namespace {

// The line of an outcome that names no stale path; false for one that does.
bool AddPlainDetails(const FolderOutcome& outcome, ActivityLog& log) {
    switch (outcome.kind) {
        case Outcome::Ok:
            log.ExtendLast(pass_line::kOk);
            return true;
        case Outcome::NoDesktopEntry:
            log.Add(Format(pass_line::kNoDesktopEntry, VisibleText(outcome.desktopEntry)));
            return true;
        case Outcome::FolderNotInExec:
            log.Add(Format(pass_line::kFolderNotInExec, VisibleText(outcome.execBefore)));
            return true;
        case Outcome::TooLarge:
            log.Add(Format(pass_line::kTooLarge, VisibleText(outcome.desktopEntry)));
            return true;
        case Outcome::ReadFailed:
            log.Add(Format(pass_line::kReadFailed, VisibleText(outcome.desktopEntry)) +
                    VisibleText(outcome.error));
            return true;
        case Outcome::NotRecognised:
            log.Add(Format(pass_line::kNotRecognised, VisibleText(outcome.execBefore)));
            return true;
        // With path "/a/b.7z" and an empty newPath the line names "/a/b.7z"; with newPath filled
        // as well, or with path empty, it names the desktop entry.
        case Outcome::LeadsOutside:
            log.Add(Format(
                pass_line::kLeadsOutside,
                // The Exec path where that led out; the launcher where it, or the link to
                // it that its rewrite would follow, did.
                VisibleText(outcome.path.empty() || !outcome.newPath.empty() ? outcome.desktopEntry
                                                                             : outcome.path)));
            return true;
        case Outcome::ChangedDuring:
            log.Add(Format(pass_line::kChangedDuring, VisibleText(outcome.desktopEntry)));
            return true;
        case Outcome::PassedOver:
            log.Add(pass_line::kPassedOver);
            return true;
        // This kind has two forms: with an empty path the folder's own name is meant and the
        // outcome is told here; with a path it is left to AddStaleDetails, which shows newPath.
        case Outcome::NameNotExact:
            if (outcome.path.empty()) {
                log.Add(Format(pass_line::kNameNotExact, outcome.folder));
                return true;
            }
            break;
        default:
            break;
    }
    // Nothing has been logged on the way here, so the caller can hand the outcome on without a
    // line appearing twice.
    return false;
}

// The lines of an outcome whose path was stale.
void AddStaleDetails(const FolderOutcome& outcome, bool keepGoing, ActivityLog& log) {
    // Comes before the switch, so a kind without a case below still gets this line.
    log.Add(Format(pass_line::kWrongPath, VisibleText(outcome.path)));
    switch (outcome.kind) {
        case Outcome::NoArchive:
            log.Add(pass_line::kNoArchive);
            break;
        case Outcome::NameNotExact:
            // Unlike the other names here, newPath is logged as it stands, without VisibleText.
            log.Add(Format(pass_line::kNameNotExact, outcome.newPath));
            break;
        case Outcome::UnsafeName:
            log.Add(Format(pass_line::kUnsafeName, VisibleText(outcome.newPath)));
            break;
        case Outcome::Changed:
            log.Add(Format(pass_line::kChangedTo, VisibleText(outcome.newPath)));
            for (const AnsiString& action : outcome.actionsChanged) {
                log.Add(Format(pass_line::kAlsoChangedInAction, VisibleText(action)));
            }
            break;
        // Both kinds list the same intended changes; WouldFail then adds the reason it would not
        // succeed.
        case Outcome::WouldChange:
        case Outcome::WouldFail:
            log.Add(Format(pass_line::kWouldChangeTo, VisibleText(outcome.newPath)));
            for (const AnsiString& action : outcome.actionsChanged) {
                log.Add(Format(pass_line::kWouldAlsoChangeAction, VisibleText(action)));
            }
            if (outcome.kind == Outcome::WouldFail) {
                log.Add(pass_line::kWouldFail + VisibleText(outcome.error));
            }
            break;
        case Outcome::WriteFailed:
            // Without keep-going the failure ends the pass, whose last line tells it.
            if (keepGoing) {
                log.Add(pass_line::kCannotWrite + VisibleText(outcome.error));
            }
            break;
        default:
            break;
    }
}

}  // namespace

void AddFolderDetails(const FolderOutcome& outcome, bool keepGoing, ActivityLog& log) {
    if (!AddPlainDetails(outcome, log)) {
        AddStaleDetails(outcome, keepGoing, log);
    }
}

void ActivityLogSink::PassStarted(const PassStart& start) {
    // Kept for the whole pass: FolderDone reads keepGoing, PassEnded reads rootPath and mode.
    start_ = start;
}

void ActivityLogSink::FolderDone(const FolderOutcome& outcome) {
    // A name that cannot be held exactly is in its escaped form already.
    const bool escaped = outcome.kind == Outcome::NameNotExact && outcome.path.empty();
    // AppendVisibleText adds to what is there, so without this the previous folder's name would
    // stay in front of this one.
    shown_.clear();
    if (!escaped) {
        AppendVisibleText(outcome.folder, shown_);
    }
    FormatInto(line_, pass_line::kProcessing, escaped ? outcome.folder : shown_);
    log_.Add(line_);
    AddFolderDetails(outcome, start_.keepGoing, log_);
    // Has to follow the details: logged earlier, this line would be the last one and would receive
    // the "OK".
    if (outcome.desktopEntryByFullName) {
        log_.Add(Format(pass_line::kDesktopEntryFile, VisibleText(outcome.desktopEntry)));
    }
}

void ActivityLogSink::PassEnded(const PassSummary& summary) {
    // Cases that return leave the summary out; those that break go on to it.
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
            // The error is the whole line here, with no prefix or indent.
            log_.Add(summary.error);
            return;
        case PassEnd::Stopped:
            if (stopWording_ == StopWording::Interrupt) {
                log_.Add(Format("Stopped: %d path(es) recovered before the interrupt",
                                summary.recovered));
                return;
            }
            // Joined from two formats of one number each: 3 folders done of 10 gives "Stopped
            // after 3 of 10 folders".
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
