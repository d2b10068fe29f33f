#pragma once

#include <vector>

#include "base/AnsiString.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

// What tarnwick-cli's command line asks for.
struct CommandLineOptions {
    enum class Action { Pass, Undo, History, ShowHelp, ShowVersion, UsageError };
    enum class Format { Text, Json };

    Action action = Action::Pass;
    Format format = Format::Text;
    // RootPath (ending in PathDelim), FileMask, Mode, KeepGoing, KeepJournal and Jobs as given;
    // the rest as PassSettings has them.
    PassSettings settings;
    // How long a writing run waits for the storage's lock: 0 not at all, negative as long as it
    // takes, else at most that many seconds.
    double wait = 0;
    // For a usage error, what is wrong: one line without the program's name.
    AnsiString problem;
};

// The largest number of jobs that --jobs takes.
inline constexpr int kMaxJobs = 256;

// Reads `arguments` (the program's own name not among them) by GNU conventions:
//   --dry-run --undo --history --no-journal --keep-going   flags, which take no value
//   --jobs=N, --jobs N                                     1 to kMaxJobs
//   --format=FORMAT, --format FORMAT                       text or json
//   --wait, --wait=SECONDS                                 the value only after "=", so that
//                                                          the root path is never taken for it
//   -h, --help, --version                                  the first of them is answered, over
//                                                          anything after it
//   --                                                     ends the options
// then at most RootPath and FileMask (--undo and --history: RootPath alone). An empty argument
// counts as none. Options go anywhere before "--". Each problem is a usage error: an unknown
// option, a missing or bad value, a value given to a flag, too many arguments, a mask that holds
// a folder, and options that do not go together: --undo with --history; --history with
// --dry-run, --no-journal, --keep-going, --jobs or --wait; --undo with --keep-going or --jobs.
CommandLineOptions ReadCommandLineOptions(const std::vector<AnsiString>& arguments);

// The text that --help prints, ending in a line feed.
AnsiString CommandLineUsageText();

// The line that --version prints, with its line feed.
AnsiString CommandLineVersionText();

}  // namespace tarnwick
