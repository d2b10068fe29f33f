#pragma once

#include <ostream>
#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// Exit statuses of tarnwick-cli.
enum ExitStatus : int {
    kExitPassCompleted = 0,  // the pass ran to its end, and every change it found was made
    kExitPassFailed = 1,     // an error ended the pass (its message went to the error stream),
                             // or a file could not (in a dry run: would not) be written
    kExitUsage = 2,          // the arguments were not understood
    kExitBusy = 75,          // another run is writing the storage (EX_TEMPFAIL: try again later)
    // A pass or an undo stopped by an interrupt ends with 128 and the signal's number: 130 for
    // SIGINT, 143 for SIGTERM, 141 when its output was closed (SIGPIPE).
};

// Runs tarnwick-cli with `arguments` (the program's own name not among them): one recovery pass
// whose lines (or JSON report) go to `out`, one each; errors go to `err` behind the program's
// name. An interrupt during the pass stops it after the folder in hand, and one during an undo
// after the file in hand.
int RunCommandLineTool(const std::vector<AnsiString>& arguments, std::ostream& out,
                       std::ostream& err);

}  // namespace tarnwick
