/*
 * Turns the events of a recovery pass into JSON Lines. Each folder's object is written as it
 * arrives, while the totals are only stored, because the summary also carries an exit status that
 * the caller works out after the pass has returned. WriteSummary therefore has to follow
 * PassEnded, and it words its text lines by the mode kept from PassStarted. The ordered JSON type
 * keeps the fields in the order they are set.
 */
#include "cli/JsonReport.h"

#include <nlohmann/json.hpp>

#include "recovery/SummaryLines.h"
#include "text/JsonText.h"

namespace tarnwick {

namespace {

using json = nlohmann::ordered_json;

const char* EndName(PassEnd end) {
    switch (end) {
        case PassEnd::Completed:
            return "completed";
        case PassEnd::Stopped:
            return "stopped";
        case PassEnd::WriteFailed:
            return "write_failed";
        case PassEnd::ReadFailed:
            return "read_failed";
        case PassEnd::StorageUnreadable:
            return "storage_unreadable";
        case PassEnd::StorageBusy:
            return "storage_busy";
    }
    return "unknown";
}

}  // namespace

void JsonReport::PassStarted(const PassStart& start) {
    // If this pass throws before PassEnded, the totals of an earlier one must not be written as
    // its summary.
    ended_ = false;
    mode_ = start.mode;
}

void JsonReport::FolderDone(const FolderOutcome& outcome) {
    json object = json::object();
    PutText(object, "folder", outcome.folder);
    PutText(object, "desktop_entry", outcome.desktopEntry);
    object["outcome"] = OutcomeName(outcome.kind);
    // The value read is told for every outcome that read one, an empty value included.
    if (outcome.kind == Outcome::NoDesktopEntry || outcome.kind == Outcome::PassedOver ||
        outcome.kind == Outcome::TooLarge || outcome.kind == Outcome::ReadFailed ||
        (outcome.kind == Outcome::NameNotExact && outcome.path.empty())) {
        object["exec_before"] = nullptr;
    } else {
        PutText(object, "exec_before", outcome.execBefore);
    }
    PutOptionalText(object, "exec_after", outcome.execAfter);
    PutOptionalText(object, "path", outcome.path);
    PutOptionalText(object, "new_path", outcome.newPath);
    // Made an array from the start, so that a folder without changed actions gives [] and not
    // null.
    json actions = json::array();
    for (const AnsiString& action : outcome.actionsChanged) {
        actions.push_back(action);
    }
    object["actions_changed"] = std::move(actions);
    PutOptionalText(object, "error", outcome.error);
    out_ << JsonLine(object) << '\n';
}

void JsonReport::PassEnded(const PassSummary& summary) {
    summary_ = summary;
    ended_ = true;
}

void JsonReport::WriteSummary(int exitStatus) {
    // The caller calls this in text format too, where this report has received no events.
    if (!ended_) {
        return;
    }
    json counts = json::object();
    for (const Outcome kind : kOutcomes) {
        counts[OutcomeName(kind)] = summary_.counts[static_cast<std::size_t>(kind)];
    }
    json summary = json::object();
    summary["folders"] = summary_.folders;
    summary["folders_done"] = summary_.foldersDone;
    summary["counts"] = std::move(counts);
    summary["recovered"] = summary_.recovered;
    summary["write_failures"] = summary_.writeFailures;
    summary["read_failures"] = summary_.readFailures;
    summary["end"] = EndName(summary_.end);
    PutOptionalText(summary, "error", summary_.error);
    // The lines that the text report ends with, where the pass ran to its end or was stopped.
    json lines = json::array();
    // After an end by error the list stays empty, and "end" tells which failure it was.
    if (summary_.end == PassEnd::Completed || summary_.end == PassEnd::Stopped) {
        for (const AnsiString& line : SummaryLines(summary_, mode_)) {
            lines.push_back(line);
        }
    }
    summary["lines"] = std::move(lines);
    summary["exit_status"] = exitStatus;
    // The inner pair of a string and a value makes an object with one key, not an array.
    out_ << JsonLine(json{{"summary", std::move(summary)}}) << '\n';
}

}  // namespace tarnwick
