#include "cli/CommandLineTool.h"

#include <exception>
#include <string>

#include "cli/JsonReport.h"
#include "cli/StreamLog.h"
#include "cli/UndoJsonReport.h"
#include "platform/FileSystem.h"
#include "platform/InterruptWatch.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/RecoveryPass.h"
#include "recovery/Undo.h"
#include "recovery/WriterLock.h"
#include "text/ExceptionMessage.h"
#include "text/ExceptionText.h"
#include "text/Path.h"
#include "text/VisibleText.h"

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick-cli";

const char* const kUsage =
    "Usage: tarnwick-cli [OPTION]... [RootPath [FileMask]]\n"
    "       tarnwick-cli --undo [--dry-run] [--no-journal] [RootPath]\n"
    "       tarnwick-cli --history [RootPath]\n"
    "Runs one recovery pass over the games storage RootPath (default: the current folder):\n"
    "every game folder's desktop entry file whose Exec path names no file is rewritten to the\n"
    "first archive of the folder that matches FileMask (default: *.7z). The pass's lines go to\n"
    "standard output. Every change is kept in the undo journal, RootPath/.tarnwick/journal/.\n"
    "\n"
    "  --dry-run        report what would change, and write nothing\n"
    "  --undo           revert the newest pass that has not been undone\n"
    "  --history        list the journaled passes and undos\n"
    "  --no-journal     write without keeping the undo journal\n"
    "  --keep-going     go on after a desktop entry file that cannot be written, or that\n"
    "                   changed during the pass\n"
    "  --wait[=SECONDS] when another run is writing the storage, wait for it to end (at most\n"
    "                   SECONDS) instead of giving up at once\n"
    "  --jobs=N         read up to N game folders, and flush up to N rewrites, at the same\n"
    "                   time (default: 16); the log and the files end the same for every N,\n"
    "                   and 1 does one folder after the other\n"
    "  --format=FORMAT  'text' (the default): the pass's lines; 'json': one JSON object per\n"
    "                   game folder and a summary object last (JSON Lines)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --               end of options\n"
    "\n"
    "Exit status: 0 when the pass ran to its end and every change it found was made (or, with\n"
    "--dry-run, could be); 1 when an error ended it, the storage could not be read, or a file\n"
    "could not (or, with --dry-run, would not) be written; 2 for a usage error; 130 or 143 when\n"
    "SIGINT or SIGTERM stopped it after the folder in hand (141 when its output was closed);\n"
    "75 when another run is writing the storage. A pass ends with 1 also when it left a\n"
    "launcher alone that leads out of the storage or changed during the pass, and an undo\n"
    "when it left a file as it is.\n";

int UsageError(std::ostream& err, const AnsiString& problem) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tarnwick-cli --help' for more information.\n";
    return kExitUsage;
}

enum class ReportFormat { Text, Json };

// Reports the exception that ended a run on `err`, after the lines that the run gave so far,
// which stay on `out`; gives the exit status of a failed run.
int ReportFailure(std::exception_ptr failure, StreamLog& log, std::ostream& out,
                  std::ostream& err) {
    log.Finish();
    out.flush();
    const AnsiString message = VisibleText(ExceptionDisplayText(ExceptionMessage(failure)));
    err << kProgram << ": " << (message.empty() ? AnsiString("unexpected error") : message) << "\n";
    try {
        std::rethrow_exception(failure);
    } catch (const EStorageBusy&) {
        return kExitBusy;
    } catch (...) {
        return kExitPassFailed;
    }
}

// How a writing run of this program takes the storage's lock: waiting `wait` seconds (negative:
// as long as it takes), and saying so once on `err`.
WriterLockSettings LockSettings(double wait, std::ostream& err,
                                const std::atomic<bool>* stopRequested) {
    WriterLockSettings lock;
    lock.program = kProgram;
    lock.waitSeconds = wait;
    lock.stopRequested = stopRequested;
    lock.waiting = [&err](const AnsiString& holder) {
        err << kProgram << ": " << holder << "; waiting for it to end\n";
        err.flush();
    };
    return lock;
}

enum class Action { Pass, Undo, History };

// Runs an undo or the history listing, with its lines (or JSON Lines) on `out`.
int RunJournalAction(Action action, const AnsiString& rootPath, RecoveryMode mode, bool keepJournal,
                     double wait, ReportFormat format, std::ostream& out, std::ostream& err) {
    StreamLog log(out);
    UndoLogSink text(log);
    UndoJsonReport json(out);
    UndoSink& sink = format == ReportFormat::Json ? static_cast<UndoSink&>(json) : text;
    int status = kExitPassCompleted;
    try {
        bool failed = false;
        if (action == Action::Undo) {
            const InterruptWatch interrupts;
            failed = RunUndo(rootPath, sink, mode, keepJournal,
                             LockSettings(wait, err, &interrupts.Requested()))
                         .failed;
        } else {
            failed = format == ReportFormat::Json ? !WriteHistoryJson(rootPath, out)
                                                  : !ListHistory(rootPath, log);
        }
        status = failed ? kExitPassFailed : kExitPassCompleted;
    } catch (...) {
        status = ReportFailure(std::current_exception(), log, out, err);
    }
    log.Finish();
    if (action == Action::Undo && format == ReportFormat::Json) {
        json.WriteSummary(status);
    }
    return status;
}

constexpr int kMaxJobs = 256;

// The number of jobs that `text` gives, from 1 to kMaxJobs; 0 when it is no such number.
int ParseJobs(const AnsiString& text) {
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != AnsiString::npos) {
        return 0;
    }
    const int jobs = std::stoi(text);
    return jobs <= kMaxJobs ? jobs : 0;
}

// The exit status of a pass that ran to its end or was stopped.
int ExitStatusOf(const PassSummary& summary, const InterruptWatch& interrupts) {
    if (summary.end == PassEnd::Stopped) {
        return interrupts.ExitStatus();
    }
    const auto count = [&](Outcome kind) { return summary.counts[static_cast<std::size_t>(kind)]; };
    const bool failed = summary.writeFailures > 0 || summary.readFailures > 0 ||
                        count(Outcome::WouldFail) > 0 || count(Outcome::LeadsOutside) > 0 ||
                        count(Outcome::ChangedDuring) > 0;
    return failed ? kExitPassFailed : kExitPassCompleted;
}

}  // namespace

int RunCommandLineTool(const std::vector<AnsiString>& arguments, std::ostream& out,
                       std::ostream& err) {
    PassSettings settings;
    ReportFormat format = ReportFormat::Text;
    Action action = Action::Pass;
    std::vector<AnsiString> positional;
    bool optionsEnded = false;
    double wait = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const AnsiString& argument = arguments[i];
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--dry-run") {
                settings.Mode = RecoveryMode::DryRun;
            } else if (argument == "--undo" || argument == "--history") {
                const Action chosen = argument == "--undo" ? Action::Undo : Action::History;
                if (action != Action::Pass && action != chosen) {
                    return UsageError(err, "--undo and --history do not go together");
                }
                action = chosen;
            } else if (argument == "--no-journal") {
                settings.KeepJournal = false;
            } else if (argument == "--keep-going") {
                settings.KeepGoing = true;
            } else if (argument == "--jobs" || argument.starts_with("--jobs=")) {
                AnsiString value;
                if (argument != "--jobs") {
                    value = argument.substr(7);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    return UsageError(err, "option '--jobs' needs a number");
                }
                settings.Jobs = ParseJobs(value);
                if (settings.Jobs == 0) {
                    return UsageError(err, "invalid number of jobs '" + value + "' (1 to " +
                                               std::to_string(kMaxJobs) + ")");
                }
            } else if (argument == "--wait") {
                wait = -1;
            } else if (argument.starts_with("--wait=")) {
                const AnsiString value = argument.substr(7);
                if (value.empty() || value.size() > 6 ||
                    value.find_first_not_of("0123456789") != AnsiString::npos) {
                    return UsageError(err, "invalid number of seconds '" + value + "'");
                }
                wait = std::stod(value);
            } else if (argument == "--format=text") {
                format = ReportFormat::Text;
            } else if (argument == "--format=json") {
                format = ReportFormat::Json;
            } else if (argument.starts_with("--format=")) {
                return UsageError(err, "unknown format '" + argument.substr(9) + "'");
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

    settings.RootPath = positional.empty()
                            ? AnsiString(".") + PathDelim
                            : IncludeTrailingPathDelimiter(ResolveDriveRelative(positional[0]));
    settings.FileMask = positional.size() < 2 ? AnsiString("*.7z") : positional[1];
    // The mask names files of each game folder, never a folder of its own.
    if (settings.FileMask.find_first_of("/\\:") != AnsiString::npos) {
        return UsageError(err, "the file mask '" + settings.FileMask +
                                   "' holds a folder; it may hold no '/', '\\' or ':'");
    }
    if (action != Action::Pass) {
        return RunJournalAction(action, settings.RootPath, settings.Mode, settings.KeepJournal,
                                wait, format, out, err);
    }

    StreamLog log(out);
    ActivityLogSink text(log, StopWording::Interrupt);
    JsonReport json(out);
    OutcomeSink& sink = format == ReportFormat::Json ? static_cast<OutcomeSink&>(json) : text;
    const InterruptWatch interrupts;
    settings.StopRequested = &interrupts.Requested();
    settings.Lock = LockSettings(wait, err, settings.StopRequested);
    int status = kExitPassCompleted;
    try {
        status = ExitStatusOf(RunRecoveryPass(settings, sink), interrupts);
    } catch (...) {
        status = ReportFailure(std::current_exception(), log, out, err);
    }
    log.Finish();
    json.WriteSummary(status);
    return status;
}

}  // namespace tarnwick
