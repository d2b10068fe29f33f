#pragma once

#include <cstddef>

#include "base/AnsiString.h"
#include "recovery/FolderOutcome.h"
#include "recovery/RecoveryMode.h"

namespace tarnwick {

// How a recovery pass began: its settings and the game folders it found.
struct PassStart {
    AnsiString rootPath;
    AnsiString fileMask;
    RecoveryMode mode = RecoveryMode::Repair;
    bool keepGoing = false;  // a failed write is one folder's outcome rather than the pass's end
    int folders = 0;         // game folders in the storage's listing
};

// How a recovery pass ended.
enum class PassEnd {
    Completed,          // every game folder was seen
    Stopped,            // a stop was asked for; the folders after the last one seen were not
    WriteFailed,        // a desktop entry file could not be written, and the pass ended there
    ReadFailed,         // a desktop entry file could not be read, and the pass ended there
    StorageUnreadable,  // the games storage could not be listed; no folder was seen
    StorageBusy,        // another run was writing the storage, or it could not be locked; no
                        // folder was seen
};

// What a recovery pass did, in numbers.
struct PassSummary {
    PassEnd end = PassEnd::Completed;
    int folders = 0;      // game folders in the storage's listing
    int foldersDone = 0;  // of those, the ones seen
    OutcomeCounts counts{};
    int recovered = 0;      // paths rewritten (in a dry run: that would be)
    int writeFailures = 0;  // files that could not be written
    int readFailures = 0;   // desktop entry files that could not be read
    // WriteFailed, ReadFailed: the failure's message; StorageUnreadable: the cause; StorageBusy:
    // who holds the storage, or why it cannot be locked.
    AnsiString error;
};

// Takes the results of a recovery pass as they come: PassStarted once, FolderDone for each
// game folder in the storage's order, then PassEnded once, also when the pass ends early.
// The activity log, the JSON report, the progress display and the journal are such sinks.
class OutcomeSink {
public:
    virtual ~OutcomeSink() = default;

    virtual void PassStarted(const PassStart& start) = 0;
    virtual void FolderDone(const FolderOutcome& outcome) = 0;
    virtual void PassEnded(const PassSummary& summary) = 0;
};

}  // namespace tarnwick
