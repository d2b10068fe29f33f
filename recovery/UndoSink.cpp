/*
 * Puts the events of an undo into words: fixed names for its outcomes and notes, and log lines
 * filled from the patterns in undo_line. RunUndo drives the sink: notes on journals it passes over
 * or cannot use come first, then UndoStarted once a pass is found, and UndoEnded last, with the
 * totals in its result. The log sink counts nothing itself, and texts taken from journals and
 * paths go through VisibleText before they reach the log.
 */
#include "recovery/UndoSink.h"

#include <string>

#include "recovery/UndoLines.h"
#include "text/Format.h"
#include "text/VisibleText.h"

namespace tarnwick {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when an outcome is added. The empty string is left for a value outside the list.
const char* UndoOutcomeName(UndoOutcome outcome) {
    switch (outcome) {
        case UndoOutcome::Restored:
            return "restored";
        case UndoOutcome::WouldRestore:
            return "would_restore";
        case UndoOutcome::AlreadyRestored:
            return "already_restored";
        case UndoOutcome::ChangedSince:
            return "changed_since";
        case UndoOutcome::NoLongerExists:
            return "no_longer_exists";
        case UndoOutcome::CannotRead:
            return "cannot_read";
        case UndoOutcome::LeavesStorage:
            return "leaves_storage";
        case UndoOutcome::NotExact:
            return "not_exact";
    }
    return "";
}

const char* JournalNoteName(JournalNote note) {
    switch (note) {
        case JournalNote::EmptyJournal:
            return "empty_journal";
        case JournalNote::UnusableJournal:
            return "unusable_journal";
        case JournalNote::CutShortLine:
            return "cut_short_line";
        case JournalNote::UnreadableLine:
            return "unreadable_line";
        case JournalNote::CannotMark:
            return "cannot_mark";
    }
    return "";
}

void UndoLogSink::UndoStarted(const JournalFile& pass) {
    log_.Add(Fill(undo_line::kStart, {VisibleText(pass.header.start)}));
}

// Which arguments count depends on the note: `problem` is read only for an unusable journal,
// `line` only for the two notes on lines, and RunUndo passes 0 or "" for what a note does not use.
// The line notes leave out the journal's name, as they follow UndoStarted.
void UndoLogSink::JournalNoted(JournalNote note, const AnsiString& journal, int line,
                               const AnsiString& problem) {
    switch (note) {
        case JournalNote::EmptyJournal:
            log_.Add(Fill(undo_line::kEmptyJournal, {VisibleText(journal)}));
            break;
        case JournalNote::UnusableJournal:
            log_.Add(
                Fill(undo_line::kUnusableJournal, {VisibleText(journal), VisibleText(problem)}));
            break;
        case JournalNote::CutShortLine:
            // Fill is given text for "%d" too, hence the conversion. For a pass with 3 entries and
            // 1 unreadable line, RunUndo counts 3 + 1 + 1 = 5 lines and passes 6 here.
            log_.Add(Fill(undo_line::kCutShortLine, {std::to_string(line)}));
            break;
        case JournalNote::UnreadableLine:
            log_.Add(Fill(undo_line::kUnreadableLine, {std::to_string(line)}));
            break;
        case JournalNote::CannotMark:
            log_.Add(Fill(undo_line::kCannotMark, {VisibleText(journal)}));
            break;
    }
}

// Every pattern here takes the path as its one value, so the switch only picks the pattern and a
// single call fills it. A pattern with more values would need a call of its own.
void UndoLogSink::FileDone(UndoOutcome outcome, const AnsiString& path) {
    const char* pattern = "";
    switch (outcome) {
        case UndoOutcome::Restored:
            pattern = undo_line::kRestored;
            break;
        case UndoOutcome::WouldRestore:
            pattern = undo_line::kWouldRestore;
            break;
        case UndoOutcome::AlreadyRestored:
            pattern = undo_line::kAlreadyRestored;
            break;
        case UndoOutcome::ChangedSince:
            pattern = undo_line::kChangedSince;
            break;
        case UndoOutcome::NoLongerExists:
            pattern = undo_line::kNoLongerExists;
            break;
        case UndoOutcome::CannotRead:
            pattern = undo_line::kCannotRead;
            break;
        case UndoOutcome::LeavesStorage:
            pattern = undo_line::kLeavesStorage;
            break;
        case UndoOutcome::NotExact:
            pattern = undo_line::kNotExact;
            break;
    }
    log_.Add(Fill(pattern, {VisibleText(path)}));
}

// `found` is false both when no pass is left to undo and when an unusable journal ended the
// search; `result.failed` tells the two apart.
void UndoLogSink::UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) {
    if (!found) {
        // A journal that cannot be used has said so already.
        if (!result.failed) {
            log_.Add(undo_line::kNothingToUndo);
        }
        return;
    }
    // Only the program's undo can be stopped, by an interrupt; as the program's pass does, it
    // ends with what it did before it.
    if (result.stopped) {
        log_.Add(Fill(undo_line::kStopped, {std::to_string(result.restored)}));
    } else {
        log_.Add(Fill(mode == RecoveryMode::Repair ? undo_line::kRestoredCount
                                                   : undo_line::kWouldRestoreCount,
                      {std::to_string(result.restored)}));
    }
    // The files it left are told also after a stop: the exit status then tells only the stop.
    if (result.leftAlone > 0) {
        // Left out at 0, unlike the count restored, which is told even then: 3 restored and 1 left
        // give two lines, 3 and 0 only the first.
        log_.Add(Fill(undo_line::kLeftCount, {std::to_string(result.leftAlone)}));
    }
}

}  // namespace tarnwick
