#include "cli/CommandLineTool.h"

#include <exception>

#include "app/ExceptionMessage.h"
#include "cli/StreamLog.h"
#include "platform/ExceptionText.h"
#include "platform/Path.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick-cli";

const char* const kUsage =
    "Usage: tarnwick-cli [--dry-run] [RootPath [FileMask]]\n"
    "Runs one recovery pass over the games storage RootPath (default: the current folder):\n"
    "every game folder's desktop entry file whose Exec path names no file is rewritten to the\n"
    "first archive of the folder that matches FileMask (default: *.7z). The pass's lines go to\n"
    "standard output.\n"
    "\n"
    "  --dry-run   report what would change, and write nothing\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of options\n"
    "\n"
    "Exit status: 0 when the pass ran to its end, 1 when an error ended it, 2 for a usage error.\n";

int UsageError(std::ostream& err, const AnsiString& problem) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tarnwick-cli --help' for more information.\n";
    return kExitUsage;
}

}  // namespace

int RunCommandLineTool(const std::vector<AnsiString>& arguments, std::ostream& out,
                       std::ostream& err) {
    RecoveryMode mode = RecoveryMode::Repair;
    std::vector<AnsiString> positional;
    bool optionsEnded = false;
    for (const AnsiString& argument : arguments) {
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--dry-run") {
                mode = RecoveryMode::DryRun;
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
    if (positional.size() > 2) {
        return UsageError(err, "too many arguments");
    }

    const AnsiString rootPath = positional.empty() ? AnsiString(".") + PathDelim
                                                   : IncludeTrailingPathDelimiter(positional[0]);
    const AnsiString fileMask = positional.size() < 2 ? AnsiString("*.7z") : positional[1];

    StreamLog log(out);
    try {
        RunRecoveryPass(rootPath, fileMask, log, mode);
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
    return kExitPassCompleted;
}

}  // namespace tarnwick
