#pragma once

#include <ostream>

#include "base/AnsiString.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

// Renders an undo as JSON Lines: {"undoing": {"journal", "start", "mask", "changes"}} once a
// pass is found; {"path", "outcome"} for each of its files, newest first, "outcome" being an
// UndoOutcomeName; {"note", "journal", "line", "problem"} for what the journals themselves hold
// ("note" a JournalNoteName, "line" and "problem" null where they do not apply); and the
// summary last, written by WriteSummary: {"summary": {"undone" (the pass's journal, or null),
// "restored", "left_alone", "exit_status"}}, with "stopped": true before "exit_status" where an
// interrupt stopped the undo before its last file (the pass is then not marked undone yet). Texts that are not valid UTF-8 show U+FFFD and have
// their exact bytes in "<field>_base64".
class UndoJsonReport : public UndoSink {
public:
    explicit UndoJsonReport(std::ostream& out) : out_(out) {}

    void UndoStarted(const JournalFile& pass) override;
    void JournalNoted(JournalNote note, const AnsiString& journal, int line,
                      const AnsiString& problem) override;
    void FileDone(UndoOutcome outcome, const AnsiString& path) override;
    void UndoEnded(const UndoResult& result, bool found, RecoveryMode mode) override;

    // Writes the summary with the program's exit status; the counts are those of the end, or
    // those so far when an exception ended the undo.
    void WriteSummary(int exitStatus);

private:
    std::ostream& out_;
    AnsiString pass_;
    UndoResult result_;
    bool found_ = false;
};

// Writes the history of `rootPath` as JSON Lines, oldest first: {"journal" (file name), "state"
// ("usable", "empty" or "unusable"), "kind" ("pass" or "undo"), "start", "mask", "undoes",
// "changes", "undone", "problem"}, null where a field does not apply. Gives false when a journal
// among them cannot be used.
bool WriteHistoryJson(const AnsiString& rootPath, std::ostream& out);

}  // namespace tarnwick
