#pragma once

#include "recovery/ActivityLog.h"
#include "recovery/OutcomeSink.h"

namespace tarnwick {

// How the log words a pass that ended because a stop was asked for.
enum class StopWording {
    // "Stopped after <done> of <all> folders", then the summary: a stop the user asked for.
    AfterFolders,
    // "Stopped: <n> path(es) recovered before the interrupt": a signal ended the program's pass.
    Interrupt,
};

// Renders a recovery pass's outcomes as the lines of the activity log.
class ActivityLogSink : public OutcomeSink {
public:
    explicit ActivityLogSink(ActivityLog& log, StopWording stopWording = StopWording::AfterFolders)
        : log_(log), stopWording_(stopWording) {}

    void PassStarted(const PassStart& start) override;
    void FolderDone(const FolderOutcome& outcome) override;
    void PassEnded(const PassSummary& summary) override;

private:
    ActivityLog& log_;
    StopWording stopWording_;
    PassStart start_;
    // The line of the folder at hand, made in the same memory for every folder.
    AnsiString line_;
    AnsiString shown_;
};

// Adds the lines of one game folder that follow its line "Processing "<folder>"...", which is
// the log's last line: "OK" extends that line; every other outcome adds lines. `keepGoing` tells
// whether a failed write is told here ("  cannot write: ...") or by the pass's end.
void AddFolderDetails(const FolderOutcome& outcome, bool keepGoing, ActivityLog& log);

}  // namespace tarnwick
