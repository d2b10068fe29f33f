#include "cli/CommandLineTool.h"

#include <exception>
#include <optional>
#include <string>

#include "cli/CliMessage.h"
#include "cli/CommandLineOptions.h"
#include "cli/JsonReport.h"
#include "cli/StreamLog.h"
#include "cli/UndoJsonReport.h"
#include "platform/InterruptWatch.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/RecoveryPass.h"
#include "recovery/Undo.h"
#include "recovery/WriterLock.h"
#include "text/ExceptionMessage.h"
#include "text/ExceptionText.h"
#include "text/VisibleText.h"

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick-cli";

int UsageError(std::ostream& err, const AnsiString& problem) {
    err << CliErrorLine(problem) << CliText(CliMessage::TryHelp) << "\n";
    return kExitUsage;
}

using ReportFormat = CommandLineOptions::Format;

// Reports the exception that ended a run on `err`, after the lines that the run gave so far,
// which stay on `out`; gives the exit status of a failed run.
int ReportFailure(std::exception_ptr failure, StreamLog& log, std::ostream& out,
                  std::ostream& err) {
    log.Finish();
    out.flush();
    const AnsiString message = VisibleText(ExceptionDisplayText(ExceptionMessage(failure)));
    err << CliErrorLine(message.empty() ? CliText(CliMessage::UnexpectedError) : message);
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
        err << CliErrorLine(CliText(CliMessage::Waiting, {holder}));
        err.flush();
    };
    return lock;
}

using Action = CommandLineOptions::Action;

// Runs an undo or the history listing, with its lines (or JSON Lines) on `out`. An interrupt
// stops the undo after the file in hand, and its exit status tells which came.
int RunJournalAction(Action action, const AnsiString& rootPath, RecoveryMode mode, bool keepJournal,
                     double wait, int jobs, ReportFormat format, std::ostream& out,
                     std::ostream& err) {
    StreamLog log(out);
    UndoLogSink text(log);
    UndoJsonReport json(out);
    UndoSink& sink = format == ReportFormat::Json ? static_cast<UndoSink&>(json) : text;
    // An undo is watched until its summary has been written, as a pass is, so that an interrupt
    // that comes at its end still leaves the summary whole.
    std::optional<InterruptWatch> watch;
    if (action == Action::Undo) {
        watch.emplace();
    }
    int status = kExitPassCompleted;
    try {
        if (action == Action::Undo) {
            const InterruptWatch& interrupts = *watch;
            const UndoResult result = RunUndo(rootPath, sink, mode, keepJournal,
                                              LockSettings(wait, err, &interrupts.Requested()),
                                              jobs, &interrupts.Requested());
            status = result.stopped  ? interrupts.ExitStatus()
                     : result.failed ? kExitPassFailed
                                     : kExitPassCompleted;
        } else {
            const bool failed = format == ReportFormat::Json ? !WriteHistoryJson(rootPath, out)
                                                             : !ListHistory(rootPath, log);
            status = failed ? kExitPassFailed : kExitPassCompleted;
        }
    } catch (...) {
        status = ReportFailure(std::current_exception(), log, out, err);
    }
    log.Finish();
    if (action == Action::Undo && format == ReportFormat::Json) {
        json.WriteSummary(status);
    }
    // Every line is out while the watch still holds: a signal that comes later, once the watch
    // has gone, ends the process without losing the end of the output.
    out.flush();
    return status;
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
    CommandLineOptions options = ReadCommandLineOptions(arguments);
    switch (options.action) {
        case Action::ShowHelp:
            out << CommandLineUsageText();
            return kExitPassCompleted;
        case Action::ShowVersion:
            out << CommandLineVersionText();
            return kExitPassCompleted;
        case Action::UsageError:
            return UsageError(err, options.problem);
        case Action::Undo:
        case Action::History:
            return RunJournalAction(options.action, options.settings.RootPath,
                                    options.settings.Mode, options.settings.KeepJournal,
                                    options.wait, options.settings.Jobs, options.format, out, err);
        case Action::Pass:
            break;
    }

    PassSettings& settings = options.settings;
    const ReportFormat format = options.format;
    const double wait = options.wait;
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
    // As for an undo: the output is whole before the watch goes.
    out.flush();
    return status;
}

}  // namespace tarnwick
