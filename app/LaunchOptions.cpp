#include "app/LaunchOptions.h"

namespace tarnwick {

LaunchOptions ReadLaunchOptions(const std::vector<AnsiString>& arguments) {
    LaunchOptions options;
    bool optionsEnded = false;
    for (const AnsiString& argument : arguments) {
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            options.arguments.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.action = LaunchOptions::Action::ShowHelp;
            return options;
        } else if (argument == "--version") {
            options.action = LaunchOptions::Action::ShowVersion;
            return options;
        } else {
            options.action = LaunchOptions::Action::UsageError;
            options.problem = "unknown option '" + argument + "'";
            return options;
        }
    }
    // The mask names files of each game folder, never a folder of its own.
    std::size_t given = 0;
    for (const AnsiString& argument : options.arguments) {
        if (!argument.empty() && ++given == 2 &&
            argument.find_first_of("/\\:") != AnsiString::npos) {
            options.action = LaunchOptions::Action::UsageError;
            options.problem =
                "the file mask '" + argument + "' holds a folder; it may hold no '/', '\\' or ':'";
        }
    }
    return options;
}

AnsiString LaunchHelpText() {
    return "Usage: tarnwick [RootPath] [FileMask]\n"
           "Opens the Tarnwick window over the games storage RootPath. Each press of Recover\n"
           "checks every game folder's desktop entry file and rewrites an Exec path that names no\n"
           "file to the first archive of the folder that matches FileMask (default: *.7z).\n"
           "\n"
           "Without RootPath the window takes the storage chosen last in it. When there is none,\n"
           "it takes the program's own folder, unless the program is installed (its folder is\n"
           "/bin or /sbin, or lies below /usr, /opt, /snap, /app or /nix): then Recover waits "
           "until\n"
           "a storage is chosen.\n"
           "\n"
           "  -h, --help    show this text and exit\n"
           "  --version     show the version and exit\n"
           "  --            end of options: what follows is RootPath and FileMask\n"
           "\n"
           "In the window:\n"
           "  Choose storage... (Ctrl+O)   pick the games storage; dropping a folder on the\n"
           "                               window picks it too\n"
           "  Stop, Escape                 end a running pass after the folder in hand\n"
           "  Tab, then Enter or Space     press the button that has the focus\n"
           "  Ctrl+Q, Ctrl+W               close the window\n"
           "  right click on the log       Copy, Select All, Save log as...\n";
}

AnsiString LaunchVersionText() {
    return AnsiString("tarnwick ") + TARNWICK_VERSION + "\n";
}

AnsiString LaunchUsageErrorText(const AnsiString& problem) {
    return "tarnwick: " + problem + "\nTry 'tarnwick --help' for more information.\n";
}

}  // namespace tarnwick
