#include "cli/CommandLineTool.h"

#include <exception>

#include "app/ExceptionMessage.h"
#include "cli/StreamLog.h"
#include "platform/ExceptionText.h"
#include "platform/Path.h"
#include "recovery/RecoveryPass.h"
#include "recovery/Undo.h"

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick-cli";

const char* const kUsage =
    "Usage: tarnwick-cli [--dry-run] [--no-journal] [RootPath [FileMask]]\n"
    "       tarnwick-cli --undo [--dry-run] [--no-journal] [RootPath]\n"
    "       tarnwick-cli --history [RootPath]\n"
    "Runs one recovery pass over the games storage RootPath (default: the current folder):\n"
    "every game folder's desktop entry file whose Exec path names no file is rewritten to the\n"
    "first archive of the folder that matches FileMask (default: *.7z). The pass's lines go to\n"
    "standard output. Every change is kept in the undo journal, RootPath/.tarnwick/journal/.\n"
    "\n"
    "  --dry-run      report what would change, and write nothing\n"
    "  --undo         revert the newest pass that has not been undone\n"
    "  --history      list the journaled passes and undos\n"
    "  --no-journal   write without keeping the undo journal\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of options\n"
    "\n"
    "Exit status: 0 when the run ran to its end, 1 when an error ended it or an undo left a file\n"
    "as it is, 2 for a usage error.\n";

enum class Action {
    Pass,
    Undo,
    History,
};

int UsageError(std::ostream& err, const AnsiString& problem) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tarnwick-cli --help' for more information.\n";
    return kExitUsage;
}

}  // namespace

int RunCommandLineTool(const std::vector<AnsiString>& arguments, std::ostream& out,
                       std::ostream& err) {
    RecoveryMode mode = RecoveryMode::Repair;
    Action action = Action::Pass;
    bool keepJournal = true;
    std::vector<AnsiString> positional;
    bool optionsEnded = false;
    for (const AnsiString& argument : arguments) {
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--dry-run") {
                mode = RecoveryMode::DryRun;
            } else if (argument == "--undo" || argument == "--history") {
                const Action chosen = argument == "--undo" ? Action::Undo : Action::History;
                if (action != Action::Pass && action != chosen) {
                    return UsageError(err, "--undo and --history do not go together");
                }
                action = chosen;
            } else if (argument == "--no-journal") {
                keepJournal = false;
            } else if (argument == "--help") {
                out << kUsage;
                return kExitPassCompleted;
            } else if (argument == "--version") {
                out << kProgram << " " << TARNWICK_VERSION << "\n";
                return kExitPassCompleted;
            } else {
                return UsageError(err, "unknown option '" + argument + "'");
            }
        } else if (!argument.empty()) {
            // An empty argument counts as none, as it does for the window.
            positional.push_back(argument);
        }
    }
    if (positional.size() > (action == Action::Pass ? 2u : 1u)) {
        return UsageError(err, "too many arguments");
    }

    const AnsiString rootPath = positional.empty() ? AnsiString(".") + PathDelim
                                                   : IncludeTrailingPathDelimiter(positional[0]);
    const AnsiString fileMask = positional.size() < 2 ? AnsiString("*.7z") : positional[1];

    StreamLog log(out);
    bool failed = false;
    try {
        switch (action) {
            case Action::Pass:
                RunRecoveryPass(rootPath, fileMask, log, mode);
                break;
            case Action::Undo:
                failed = RunUndo(rootPath, log, mode, keepJournal).failed;
                break;
            case Action::History:
                failed = !ListHistory(rootPath, log);
                break;
        }
    } catch (...) {
        // The lines of the pass so far stay on standard output, ahead of the message.
        log.Finish();
        out.flush();
        const AnsiString message = ExceptionDisplayText(ExceptionMessage(std::current_exception()));
        err << kProgram << ": " << (message.empty() ? AnsiString("unexpected error") : message)
            << "\n";
        return kExitPassFailed;
    }
    log.Finish();
    return failed ? kExitPassFailed : kExitPassCompleted;
}

}  // namespace tarnwick
