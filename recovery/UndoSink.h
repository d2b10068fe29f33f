#pragma once

#include "base/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/JournalReader.h"
#include "recovery/RecoveryMode.h"

namespace tarnwick {

// What an undo did.
struct UndoResult {
    int restored = 0;     // files given their old content back (in a dry run: that would be)
    int leftAlone = 0;    // files left as they are: changed since, gone, outside the storage...
    bool failed = false;  // something was left undone: the run's exit status is 1
    // A stop was asked for before the last file: the files told were done, those after them
    // were not taken up, and the pass is not marked undone, so that the next undo finishes it.
    bool stopped = false;
};

// What an undo found for one file of the pass.
enum class UndoOutcome {
    Restored,         // it had what the pass wrote, and has what it had before
    WouldRestore,     // dry run: it would be restored
    AlreadyRestored,  // it has what it had before the pass already (an undo was stopped)
    ChangedSince,     // it holds something else than the pass wrote
    NoLongerExists,   // it is gone
    CannotRead,       // it cannot be read
    LeavesStorage,    // the journal's path leads out of the storage, or into the tool's folder
    NotExact,         // its old values would not give the bytes it had before
};

// What an undo found in the journals themselves.
enum class JournalNote {
    EmptyJournal,     // a journal without one whole line, passed over
    UnusableJournal,  // the newest journal cannot be used: the undo ends before any write
    CutShortLine,     // the pass's last line was cut short by a crash, passed over
    UnreadableLine,   // a line of the pass's journal cannot be read, passed over
    CannotMark,       // the pass could not be marked undone
};

// The names of those in reports meant for programs: "restored", "changed_since", ...
const char* UndoOutcomeName(UndoOutcome outcome);
const char* JournalNoteName(JournalNote note);

// Takes what an undo finds as it goes: notes on the journals, UndoStarted once a pass to undo is
// found, FileDone for each of its files newest first, and UndoEnded once, unless an exception
// ends the undo.
class UndoSink {
public:
    virtual ~UndoSink() = default;

    virtual void UndoStarted(const JournalFile& pass) = 0;
    // `journal` is the journal's file name; `line` a line number in it (0 for none); `problem`
    // why an UnusableJournal cannot be used.
    virtual void JournalNoted(JournalNote note, const AnsiString& journal, int line,
                              const AnsiString& problem) = 0;
    virtual void FileDone(UndoOutcome outcome, const AnsiString& path) = 0;
    // `found` is false when there was no pass to undo, or the newest journal cannot be used;
    // `result.stopped` tells an undo that a stop ended before its last file.
    virtual void UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) = 0;
};

// The undo's lines in an activity log.
class UndoLogSink : public UndoSink {
public:
    explicit UndoLogSink(ActivityLog& log) : log_(log) {}

    void UndoStarted(const JournalFile& pass) override;
    void JournalNoted(JournalNote note, const AnsiString& journal, int line,
                      const AnsiString& problem) override;
    void FileDone(UndoOutcome outcome, const AnsiString& path) override;
    void UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) override;

private:
    ActivityLog& log_;
};

}  // namespace tarnwick
