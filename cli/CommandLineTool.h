#pragma once

#include <ostream>
#include <vector>

#include "platform/AnsiString.h"

namespace tarnwick {

// Exit statuses of tarnwick-cli.
enum ExitStatus : int {
    kExitPassCompleted = 0,  // the pass ran to its end
    kExitPassFailed = 1,     // an error ended the run (its message went to the error stream),
                             // or an undo left a file as it is
    kExitUsage = 2,          // the arguments were not understood
};

// Runs tarnwick-cli with `arguments` (the program's own name not among them): one recovery pass,
// an undo or the history listing, whose lines go to `out`, one each; errors go to `err` behind
// the program's name.
int RunCommandLineTool(const std::vector<AnsiString>& arguments, std::ostream& out,
                       std::ostream& err);

}  // namespace tarnwick
