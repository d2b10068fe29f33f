#include "app/LaunchOptions.h"

#include <CLI/CLI.hpp>
#include <string>

#include "app/HelpTable.h"

namespace tarnwick {

namespace {

// What ends the reading of the command line where it is found.
struct Ended {
    LaunchOptions::Action action;
    AnsiString problem;
};

// "  <name>" in a column of 29, then `what` wrapped at 79 characters; a name too wide for its
// column stands on a line of its own.
AnsiString ControlLines(const HelpTableRow& control) {
    constexpr std::size_t kColumn = 31;
    constexpr std::size_t kWidth = 79;
    AnsiString text = "  " + AnsiString(control.name);
    text += text.size() + 1 < kColumn ? AnsiString(kColumn - text.size(), ' ')
                                      : "\n" + AnsiString(kColumn, ' ');
    std::size_t column = kColumn;
    const AnsiString what = control.what;
    for (std::size_t at = 0; at < what.size();) {
        std::size_t end = what.find(' ', at);
        end = end == AnsiString::npos ? what.size() : end;
        const AnsiString word = what.substr(at, end - at);
        if (column > kColumn && column + 1 + word.size() > kWidth) {
            text += "\n" + AnsiString(kColumn, ' ');
            column = kColumn;
        } else if (column > kColumn) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        at = end + 1;
    }
    return text + "\n";
}

}  // namespace

LaunchOptions ReadLaunchOptions(const std::vector<AnsiString>& arguments) {
    LaunchOptions options;
    CLI::App app{"", "tarnwick"};
    app.set_help_flag();
    // "/games" is a root path on every system, never an option of Windows' style.
    app.allow_windows_style_options(false);
    std::vector<std::string> positional;
    // A flag is answered where it stands, unless an unknown option stands before it.
    const auto flag = [&app](const std::string& names, const AnsiString& name,
                             LaunchOptions::Action action) {
        app.add_option(names,
                       [&app, name, action](const CLI::results_t& results) {
                           const std::vector<std::string> unknown = app.remaining(false);
                           if (!unknown.empty()) {
                               throw Ended{LaunchOptions::Action::UsageError,
                                           "unknown option '" + unknown.front() + "'"};
                           }
                           // CLI11 gives a flag without a value as "true".
                           if (!results.empty() && results.back() != "true") {
                               throw Ended{LaunchOptions::Action::UsageError,
                                           "option '" + name + "' takes no value"};
                           }
                           throw Ended{action, ""};
                           return true;
                       })
            ->expected(0)
            ->trigger_on_parse();
    };
    flag("-h,--help", "--help", LaunchOptions::Action::ShowHelp);
    flag("--version", "--version", LaunchOptions::Action::ShowVersion);
    app.add_option("arguments", positional);

    // The arguments in CLI11's order, last first; an empty one stays, as FormCreate takes it.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const Ended& ended) {
        options.action = ended.action;
        options.problem = ended.problem;
    } catch (const CLI::ExtrasError&) {
        options.action = LaunchOptions::Action::UsageError;
        options.problem = "unknown option '" + app.remaining(false).front() + "'";
    } catch (const CLI::ParseError& error) {
        options.action = LaunchOptions::Action::UsageError;
        options.problem = AnsiString("the command line cannot be read: ") + error.what();
    }
    options.arguments.assign(positional.begin(), positional.end());
    if (options.action != LaunchOptions::Action::OpenWindow) {
        return options;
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
    AnsiString text =
        R"(Usage: tarnwick [RootPath] [FileMask]
       tarnwick -h | --help | --version
Opens the Tarnwick window over the games storage RootPath. Each press of
Recover checks every game folder's desktop entry file and rewrites an Exec path
that names no file to the first archive of the folder that matches FileMask
(default: *.7z).

Without RootPath the window takes the storage chosen last in it. When there is
none, it takes the program's own folder, unless the program is installed (its
folder is /bin or /sbin, or lies below /usr, /opt, /snap, /app or /nix): then
Recover waits until a storage is chosen.

  -h, --help                   show this text and exit
  --version                    show the version and exit
  --                           end of options: what follows is RootPath and
                               FileMask

Buttons:
)";
    for (const HelpTableRow& button : kWindowButtons) {
        text += ControlLines(button);
    }
    text += "\nKeys:\n";
    for (const HelpTableRow& key : kWindowKeys) {
        text += ControlLines(key);
    }
    return text;
}

AnsiString LaunchVersionText() {
    return AnsiString("tarnwick ") + TARNWICK_VERSION + "\n";
}

AnsiString LaunchUsageErrorText(const AnsiString& problem) {
    return "tarnwick: " + problem + "\nTry 'tarnwick --help' for more information.\n";
}

}  // namespace tarnwick
