#pragma once

#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// What the window program's command line asks for, read before any window opens: the options
// (--help, --version, and -- that ends them) and the arguments left for the window.
struct LaunchOptions {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };

    Action action = Action::OpenWindow;
    // The arguments that FormCreate reads (root path, then file mask), in their order.
    std::vector<AnsiString> arguments;
    // For a usage error, what is wrong, as a sentence without the program's name.
    AnsiString problem;
};

// Reads `arguments` (without the program itself). An argument of two or more characters that
// starts with "-" is an option until "--" ends them; an option the program does not know is a
// usage error, and so is a file mask that holds "/", "\\" or ":". The first of --help and
// --version wins over anything after it.
LaunchOptions ReadLaunchOptions(const std::vector<AnsiString>& arguments);

// The text that --help prints: usage, options, the controls and keys of the window, and where
// the storage comes from when no RootPath is given. Ends in a line feed.
AnsiString LaunchHelpText();

// The line that --version prints, with its line feed.
AnsiString LaunchVersionText();

// The two lines that a usage error prints to standard error.
AnsiString LaunchUsageErrorText(const AnsiString& problem);

}  // namespace tarnwick
