#pragma once

#include <ostream>

#include "recovery/OutcomeSink.h"

namespace tarnwick {

// Renders a recovery pass as JSON Lines: one object per game folder as it is done, and the
// summary object last, written by WriteSummary once the exit status is known.
//
// A folder's object: "folder", "desktop_entry", "outcome" (OutcomeName), "exec_before",
// "exec_after", "path", "new_path" (null where the outcome has none), "actions_changed" (a list
// of action names), "error" (null, or why the file was not or could not be written). A text that
// is not valid UTF-8 shows U+FFFD in its field and has its exact bytes in "<field>_base64".
// The summary: {"summary": {"folders", "folders_done", "counts" (one per outcome name),
// "recovered", "write_failures", "end" ("completed", "stopped", "write_failed",
// "storage_unreadable" or "storage_busy"), "error", "lines" (SummaryLines: what the pass
// recovered and what failed, as the log words it; none where an error ended the pass),
// "exit_status"}}.
class JsonReport : public OutcomeSink {
public:
    explicit JsonReport(std::ostream& out) : out_(out) {}

    void PassStarted(const PassStart& start) override;
    void FolderDone(const FolderOutcome& outcome) override;
    void PassEnded(const PassSummary& summary) override;

    // Writes the summary object of the pass that ended, with the program's exit status. Does
    // nothing when no pass has ended.
    void WriteSummary(int exitStatus);

private:
    std::ostream& out_;
    bool ended_ = false;
    PassSummary summary_;
    RecoveryMode mode_ = RecoveryMode::Repair;
};

}  // namespace tarnwick
