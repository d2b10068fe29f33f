#include "cli/CommandLineOptions.h"

#include <CLI/CLI.hpp>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "cli/CliMessage.h"
#include "platform/FileSystem.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

using Action = CommandLineOptions::Action;

// A usage error found while the command line is read: it ends the reading there, so that the
// first problem of the line is the one told.
struct UsageProblem {
    AnsiString problem;
};

// --help or --version, answered where it stands.
struct Answer {
    Action action;
};

// Pairs of options that do not go together: a mode and an option that it does not take.
struct Conflict {
    const char* first;
    const char* second;
};
constexpr Conflict kConflicts[] = {
    {"--undo", "--history"},       {"--history", "--dry-run"}, {"--history", "--no-journal"},
    {"--history", "--keep-going"}, {"--history", "--jobs"},    {"--history", "--wait"},
    {"--undo", "--keep-going"},
};

bool IsNumber(const AnsiString& text, std::size_t mostDigits) {
    return !text.empty() && text.size() <= mostDigits &&
           text.find_first_not_of("0123456789") == AnsiString::npos;
}

// The command line's options, declared to CLI11, each told where it stands (trigger_on_parse),
// so that the options are taken in their order.
class OptionReader {
public:
    explicit OptionReader(CommandLineOptions& options) : options_(options) {
        app_.set_help_flag();
        // "/games" is a root path on every system, never an option of Windows' style.
        app_.allow_windows_style_options(false);
        Flag("-h,--help", "--help", [this] { Respond(Action::ShowHelp); });
        Flag("--version", "--version", [this] { Respond(Action::ShowVersion); });
        Flag("--dry-run", "--dry-run", [this] { options_.settings.Mode = RecoveryMode::DryRun; });
        Flag("--undo", "--undo", [] {});
        Flag("--history", "--history", [] {});
        Flag("--no-journal", "--no-journal", [this] { options_.settings.KeepJournal = false; });
        Flag("--keep-going", "--keep-going", [this] { options_.settings.KeepGoing = true; });
        Value("--jobs", [this](const AnsiString& value) { Jobs(value); });
        Value("--format", [this](const AnsiString& value) { Format(value); });
        // A flag whose value, if any, follows "=": "--wait /srv/games" names the storage.
        Flag(
            "--wait", "--wait",
            [this] {
                // CLI11 gives "--wait=" as the flag alone: an empty number is none, not "for
                // ever".
                if (NextWaitIsEmpty()) {
                    throw UsageProblem{CliText(CliMessage::InvalidSeconds, {""})};
                }
                options_.wait = -1;
            },
            [this](const AnsiString& value) {
                NextWaitIsEmpty();
                if (!IsNumber(value, 6)) {
                    throw UsageProblem{CliText(CliMessage::InvalidSeconds, {value})};
                }
                options_.wait = std::stod(value);
            });
        app_.add_option("arguments", positional_);
    }

    // Reads `arguments`; gives the options' names in the order given, once each.
    void Read(const std::vector<AnsiString>& arguments) {
        for (const AnsiString& argument : arguments) {
            if (argument == "--") {
                break;
            }
            if (argument == "--wait" || argument.starts_with("--wait=")) {
                emptyWaits_.push_back(argument == "--wait=");
            }
        }
        std::vector<std::string> reversed;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            // An empty argument counts as none, as it does for the window.
            if (!it->empty()) {
                reversed.push_back(*it);
            }
        }
        try {
            app_.parse(reversed);
        } catch (const CLI::ExtrasError&) {
            throw UsageProblem{CliText(CliMessage::UnknownOption, {FirstUnknown()})};
        } catch (const CLI::ParseError& error) {
            throw UsageProblem{CliText(CliMessage::UnreadableCommand, {error.what()})};
        }
    }

    const std::set<AnsiString>& Given() const { return given_; }
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    // A flag; `valued`, where given, takes a value after "=" instead of refusing it.
    void Flag(const std::string& names, const AnsiString& name, std::function<void()> given,
              std::function<void(const AnsiString&)> valued = {}) {
        app_.add_option(names,
                        [this, name, given, valued](const CLI::results_t& results) {
                            given_.insert(name);
                            // CLI11 gives a flag without a value as "true".
                            const AnsiString value = results.empty() ? "true" : results.back();
                            if (value == "true") {
                                given();
                            } else if (valued) {
                                valued(value);
                            } else {
                                throw UsageProblem{CliText(CliMessage::TakesNoValue, {name})};
                            }
                            return true;
                        })
            ->expected(0)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // An option with a value, after "=" or as the next argument; one that starts with "-" is
    // taken after "=" only.
    void Value(const AnsiString& name, std::function<void(const AnsiString&)> take) {
        app_.add_option(name,
                        [this, name, take](const CLI::results_t& results) {
                            given_.insert(name);
                            take(results.empty() ? AnsiString() : results.back());
                            return true;
                        })
            ->expected(0, 1)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    void Respond(Action action) {
        // An unknown option before it is told first, as its place asks.
        if (!app_.remaining(false).empty()) {
            throw UsageProblem{CliText(CliMessage::UnknownOption, {FirstUnknown()})};
        }
        throw Answer{action};
    }

    // Whether the --wait taken up now was given as "--wait=", with nothing after the "=".
    bool NextWaitIsEmpty() {
        if (emptyWaits_.empty()) {
            return false;
        }
        const bool empty = emptyWaits_.front();
        emptyWaits_.pop_front();
        return empty;
    }

    AnsiString FirstUnknown() const {
        const std::vector<std::string> unknown = app_.remaining(false);
        return unknown.empty() ? AnsiString() : unknown.front();
    }

    void Jobs(const AnsiString& value) {
        if (value.empty()) {
            throw UsageProblem{CliText(CliMessage::NeedsNumber, {"--jobs"})};
        }
        if (!IsNumber(value, 3) || std::stoi(value) < 1 || std::stoi(value) > kMaxJobs) {
            throw UsageProblem{CliText(CliMessage::InvalidJobs, {value, std::to_string(kMaxJobs)})};
        }
        options_.settings.Jobs = std::stoi(value);
    }

    void Format(const AnsiString& value) {
        if (value.empty()) {
            throw UsageProblem{CliText(CliMessage::NeedsFormat, {"--format"})};
        }
        if (value == "text") {
            options_.format = CommandLineOptions::Format::Text;
        } else if (value == "json") {
            options_.format = CommandLineOptions::Format::Json;
        } else {
            throw UsageProblem{CliText(CliMessage::UnknownFormat, {value})};
        }
    }

    CommandLineOptions& options_;
    CLI::App app_{"", "tarnwick-cli"};
    std::vector<std::string> positional_;
    std::set<AnsiString> given_;
    std::deque<bool> emptyWaits_;  // of each --wait given, before "--", in order
};

// The checks of the whole line, once every option is read.
void CheckTogether(const std::set<AnsiString>& given, std::size_t positional) {
    for (const Conflict& conflict : kConflicts) {
        if (given.contains(conflict.first) && given.contains(conflict.second)) {
            throw UsageProblem{CliText(CliMessage::Conflict, {conflict.first, conflict.second})};
        }
    }
    for (const char* mode : {"--undo", "--history"}) {
        if (given.contains(mode) && positional > 1) {
            throw UsageProblem{CliText(CliMessage::TakesNoMask, {mode})};
        }
    }
    if (positional > 2) {
        throw UsageProblem{CliText(CliMessage::TooManyArguments)};
    }
}

}  // namespace

CommandLineOptions ReadCommandLineOptions(const std::vector<AnsiString>& arguments) {
    CommandLineOptions options;
    try {
        OptionReader reader(options);
        reader.Read(arguments);
        CheckTogether(reader.Given(), reader.Positional().size());
        const std::vector<std::string>& positional = reader.Positional();
        if (reader.Given().contains("--undo")) {
            options.action = Action::Undo;
        } else if (reader.Given().contains("--history")) {
            options.action = Action::History;
        }
        options.settings.RootPath =
            positional.empty() ? AnsiString(".") + PathDelim
                               : IncludeTrailingPathDelimiter(ResolveDriveRelative(positional[0]));
        options.settings.FileMask = positional.size() < 2 ? AnsiString("*.7z") : positional[1];
        // The mask names files of each game folder, never a folder of its own.
        if (options.settings.FileMask.find_first_of("/\\:") != AnsiString::npos) {
            throw UsageProblem{CliText(CliMessage::MaskHoldsFolder, {options.settings.FileMask})};
        }
    } catch (const UsageProblem& usage) {
        options.action = Action::UsageError;
        options.problem = usage.problem;
    } catch (const Answer& answer) {
        options.action = answer.action;
    }
    return options;
}

AnsiString CommandLineUsageText() {
    return R"(Usage: tarnwick-cli [OPTION]... [RootPath [FileMask]]
       tarnwick-cli --undo [--dry-run] [--no-journal] [--jobs=N] [--wait[=SECONDS]]
                   [--format=FORMAT] [RootPath]
       tarnwick-cli --history [--format=FORMAT] [RootPath]
Runs one recovery pass over the games storage RootPath (default: the current folder):
every game folder's desktop entry file whose Exec path names no file is rewritten to the
first archive of the folder that matches FileMask (default: *.7z). The pass's lines go to
standard output. Every change is kept in the undo journal, RootPath/.tarnwick/journal/.

  --dry-run          report what would change, and write nothing
  --undo             revert the newest pass that has not been undone
  --history          list the journaled passes and undos
  --no-journal       write without keeping the undo journal
  --keep-going       go on after a desktop entry file that cannot be written, or that
                     changed during the pass
  --wait[=SECONDS]   when another run is writing the storage, wait for it to end (at most
                     SECONDS) instead of giving up at once
  --jobs=N           read up to N game folders (or, undoing, N files), and flush up to N
                     rewrites, at the same time (1 to 256, default: 16); the log and the
                     files end the same for every N, and 1 does one after the other
  --format=FORMAT    'text' (the default): the pass's lines; 'json': one JSON object per
                     game folder and a summary object last (JSON Lines)
  -h, --help         show this text and exit
  --version          show the version and exit
  --                 end of options: what follows is RootPath and FileMask

A value goes after "=" or in the next argument (--jobs=4 or --jobs 4); that of --wait
only after "=". --undo takes --dry-run, --no-journal, --jobs, --wait and --format; --history
takes --format alone. Options that do not go together are a usage error.

Exit status: 0 when the pass ran to its end and every change it found was made (or, with
--dry-run, could be); 1 when an error ended it, the storage could not be read, or a file
could not (or, with --dry-run, would not) be written; 2 for a usage error; 130 or 143 when
SIGINT or SIGTERM stopped it after the folder (undoing: the file) in hand (141 when its
output was closed); 75 when another run is writing the storage. A pass ends with 1 also
when it left a launcher alone that leads out of the storage or changed during the pass,
and an undo when it left a file as it is.
)";
}

AnsiString CommandLineVersionText() {
    return AnsiString("tarnwick-cli ") + TARNWICK_VERSION + "\n";
}

}  // namespace tarnwick
