// Each outcome as the activity log and the JSON report render it, from the same value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingLog.h"
#include "cli/JsonReport.h"
#include "recovery/ActivityLogSink.h"
#include "text/JsonText.h"

namespace tarnwick {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Starting point for the cases: an outcome of the given kind with the strings that the expected
// lines and fields repeat. execBefore is filled whatever the kind, so the cases that expect a null
// "exec_before" check that the report goes by the kind there, not by whether the string is empty.
FolderOutcome Folder(Outcome kind) {
    FolderOutcome outcome;
    outcome.folder = "Alpha";
    outcome.desktopEntry = "Alpha/Alpha.desktop";
    outcome.kind = kind;
    outcome.execBefore = "runner Alpha/old.7z";
    // The kinds listed here keep the path they were constructed with. NoArchive, for one, gets
    // "Alpha/old.7z" and so its "Wrong path" line, while TooLarge expects a null "path". Ok is
    // listed too, so a case that wants a path for it has to set one.
    if (kind != Outcome::Ok && kind != Outcome::NoDesktopEntry && kind != Outcome::TooLarge &&
        kind != Outcome::ReadFailed && kind != Outcome::FolderNotInExec && kind != Outcome::NotRecognised) {
        outcome.path = "Alpha/old.7z";
    }
    return outcome;
}

// Takes the outcome by value and returns the altered copy, so calls can be nested in the table. An
// empty argument means the value is absent: the unsafe name case passes an empty `after` and
// expects "exec_after" to be null.
FolderOutcome With(FolderOutcome outcome, const std::string& newPath, const std::string& after,
                   const std::string& error = "") {
    outcome.newPath = newPath;
    outcome.execAfter = after;
    outcome.error = error;
    return outcome;
}

// One outcome with both of its expected renderings. The log lines are compared as a whole and in
// order, the JSON by the listed fields alone, so a field that a case leaves out is not checked for
// it.
struct RenderCase {
    const char* name;
    FolderOutcome outcome;
    // Reaches the sinks through PassStart. It tells the two write failure cases apart, which share
    // one outcome: with true the folder's lines end in "cannot write: ...", with false that line
    // is missing, and the reason is logged when the pass ends.
    bool keepGoing;
    Lines lines;  // the folder's lines in the log
    json fields;  // fields of its JSON object that the case checks
};

TEST(OutcomeRenderingTest, EachOutcomeHasItsLinesAndItsObject) {
    FolderOutcome ok = Folder(Outcome::Ok);
    // Folder() sets no path for Ok, and the case expects one in the JSON although the log line
    // does not show it.
    ok.path = "Alpha/old.7z";
    FolderOutcome changed = With(Folder(Outcome::Changed), "Alpha/new.7z", "runner Alpha/new.7z");
    // Gives one "also changed in action" line per name, in this order, and an array in the JSON.
    changed.actionsChanged = {"Big", "Small"};
    const std::string failure = "Unable to write to /g/Alpha/Alpha.desktop: Permission denied";
    // In the JSON column a braced list made up of pairs that start with a string becomes an
    // object, while {"Big", "Small"} holds plain strings and stays an array. A nullptr there
    // expects a JSON null, not an empty string.
    const RenderCase cases[] = {
        {"ok",
         ok,
         false,
         {"Processing \"Alpha\"...OK"},
         {{"outcome", "ok"}, {"path", "Alpha/old.7z"}, {"new_path", nullptr}}},
        {"changed",
         changed,
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  changed to: \"Alpha/new.7z\"", "  also changed in action \"Big\"",
          "  also changed in action \"Small\""},
         {{"outcome", "changed"},
          {"exec_before", "runner Alpha/old.7z"},
          {"exec_after", "runner Alpha/new.7z"},
          {"new_path", "Alpha/new.7z"},
          {"actions_changed", {"Big", "Small"}},
          {"error", nullptr}}},
        {"would change",
         With(Folder(Outcome::WouldChange), "Alpha/new.7z", "runner Alpha/new.7z"),
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  would change to: \"Alpha/new.7z\""},
         {{"outcome", "would_change"}, {"exec_after", "runner Alpha/new.7z"}}},
        {"would fail",
         With(Folder(Outcome::WouldFail), "Alpha/new.7z", "runner Alpha/new.7z",
              "the folder \"Alpha\" is not writable"),
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  would change to: \"Alpha/new.7z\"",
          "  would fail: the folder \"Alpha\" is not writable"},
         {{"outcome", "would_fail"}, {"error", "the folder \"Alpha\" is not writable"}}},
        {"no desktop entry",
         Folder(Outcome::NoDesktopEntry),
         false,
         {"Processing \"Alpha\"...", "  desktop entry not found: \"Alpha/Alpha.desktop\""},
         {{"outcome", "no_desktop_entry"}, {"exec_before", nullptr}, {"path", nullptr}}},
        {"too large",
         Folder(Outcome::TooLarge),
         false,
         {"Processing \"Alpha\"...", "  desktop entry file too large: \"Alpha/Alpha.desktop\""},
         {{"outcome", "too_large"}, {"exec_before", nullptr}, {"path", nullptr}}},
        {"cannot be read",
         With(Folder(Outcome::ReadFailed), "", "", "Permission denied"),
         true,
         {"Processing \"Alpha\"...",
          "  desktop entry file cannot be read: \"Alpha/Alpha.desktop\": Permission denied"},
         {{"outcome", "read_failed"}, {"exec_before", nullptr}, {"error", "Permission denied"}}},
        {"folder not in Exec",
         Folder(Outcome::FolderNotInExec),
         false,
         {"Processing \"Alpha\"...",
          "  path entry in Exec value not found: \"runner Alpha/old.7z\""},
         {{"outcome", "folder_not_in_exec"}, {"exec_before", "runner Alpha/old.7z"}}},
        {"not recognised",
         Folder(Outcome::NotRecognised),
         false,
         {"Processing \"Alpha\"...",
          "  path entry in Exec value not recognised: \"runner Alpha/old.7z\""},
         {{"outcome", "not_recognised"}}},
        {"no archive",
         Folder(Outcome::NoArchive),
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive not found"},
         {{"outcome", "no_archive"}, {"path", "Alpha/old.7z"}, {"new_path", nullptr}}},
        {"unsafe name",
         With(Folder(Outcome::UnsafeName), "Alpha/$x.7z", ""),
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/$x.7z\""},
         {{"outcome", "unsafe_name"}, {"new_path", "Alpha/$x.7z"}, {"exec_after", nullptr}}},
        {"write failed, keep going",
         With(Folder(Outcome::WriteFailed), "Alpha/new.7z", "runner Alpha/new.7z", failure),
         true,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  cannot write: " + failure},
         {{"outcome", "write_failed"}, {"error", failure}}},
        {"write failed, the pass ends",
         With(Folder(Outcome::WriteFailed), "Alpha/new.7z", "runner Alpha/new.7z", failure),
         false,
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\""},
         {{"outcome", "write_failed"}, {"error", failure}}},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log, the stream and both sinks are made anew for each case, so the comparisons below
        // see the output of one folder alone.
        RecordingLog log;
        ActivityLogSink text(log);
        std::ostringstream out;
        JsonReport report(out);
        const PassStart start{"/g/", "*.7z", RecoveryMode::Repair, c.keepGoing, 1};
        // The casts give the braced list a single element type; pointers to two different sink
        // classes would not let the loop deduce one.
        for (OutcomeSink* sink :
             {static_cast<OutcomeSink*>(&text), static_cast<OutcomeSink*>(&report)}) {
            // The start comes first because it carries keepGoing, on which the text of a write
            // failure depends. The pass is not ended here, so no summary lines mix with the
            // folder's own.
            sink->PassStarted(start);
            sink->FolderDone(c.outcome);
        }
        EXPECT_EQ(log.lines, c.lines);

        // Parsing throws on malformed text and on anything after the first value, so this also
        // checks that one folder gives exactly one JSON value.
        const json object = json::parse(out.str());
        EXPECT_EQ(object["folder"], "Alpha");
        EXPECT_EQ(object["desktop_entry"], "Alpha/Alpha.desktop");
        for (const auto& [field, value] : c.fields.items()) {
            EXPECT_EQ(object[field], value) << field;
        }
        // The first line break is also the last character: the object takes one line and ends it.
        // Empty output cannot slip through, as the parse above would have thrown.
        EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
    }
}

TEST(OutcomeRenderingTest, TextThatIsNotUtf8KeepsItsBytesBesideTheField) {
    FolderOutcome outcome = Folder(Outcome::NoArchive);
    // A lone E9 byte opens a three-byte sequence in UTF-8, and here nothing valid follows it, so
    // the name cannot go into JSON as it is.
    outcome.folder = "Caf\xE9";
    outcome.path = "Caf\xE9/old.7z";
    std::ostringstream out;
    JsonReport report(out);
    report.PassStarted({});
    report.FolderDone(outcome);

    const json object = json::parse(out.str());
    // The bad byte is replaced by U+FFFD, which is EF BF BD in UTF-8. The original stays
    // recoverable from the field beside it: "Caf" encodes to "Q2Fm" and E9 to "6Q==".
    EXPECT_EQ(object["folder"], "Caf\xEF\xBF\xBD");
    EXPECT_EQ(object["folder_base64"], "Q2Fm6Q==");
    EXPECT_EQ(object["path_base64"], Base64("Caf\xE9/old.7z"));
    // The desktop entry's path is still plain ASCII, so it gets no second field; the Base64 form
    // appears beside a field whose text is not valid UTF-8.
    EXPECT_FALSE(object.contains("desktop_entry_base64"));
}

TEST(OutcomeRenderingTest, Utf8AndBase64FollowTheirStandards) {
    // Lengths of one, two and three bytes cover both paddings and none. The invalid texts are
    // encoded as well, since those are what the report needs Base64 for. C3 alone lacks its second
    // byte; ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000.
    const struct {
        std::string text;
        bool valid;
        std::string base64;
    } cases[] = {
        {"", true, ""},
        {"f", true, "Zg=="},
        {"fo", true, "Zm8="},
        {"foo", true, "Zm9v"},
        {"\xC3\xA4", true, "w6Q="},
        {"\xF0\x9F\x8E\xAE", true, "8J+Org=="},
        {"\xC3", false, "ww=="},
        {"\xC0\xAF", false, "wK8="},              // overlong "/"
        {"\xED\xA0\x80", false, "7aCA"},          // a surrogate
        {"\xF4\x90\x80\x80", false, "9JCAgA=="},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        // The Base64 form names the case because it stays printable where the text itself does
        // not.
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
        EXPECT_EQ(Base64(c.text), c.base64);
    }
}

// The summary lines after the last folder, and the summary object with the exit status.
TEST(OutcomeRenderingTest, EachEndOfAPassHasItsLinesAndItsSummary) {
    // The summary that most of the others are copied from: three folders done, two changed and one
    // already right. A copy made below differs from it just in the members set after it.
    PassSummary completed;
    completed.folders = completed.foldersDone = 3;
    completed.recovered = 2;
    completed.counts[static_cast<std::size_t>(Outcome::Changed)] = 2;
    completed.counts[static_cast<std::size_t>(Outcome::Ok)] = 1;
    // The end stays as it was: a pass that went on past a file it could not write still counts as
    // completed, and the failure adds a second log line.
    PassSummary failures = completed;
    failures.writeFailures = 1;
    PassSummary stopped = completed;
    stopped.end = PassEnd::Stopped;
    stopped.foldersDone = 2;
    PassSummary unreadable;
    unreadable.end = PassEnd::StorageUnreadable;
    unreadable.error = "No such file or directory";
    // Two paths were recovered before the failure. The log gives only the reason for the stop,
    // while the JSON summary still has the number.
    PassSummary writeFailed = completed;
    writeFailed.end = PassEnd::WriteFailed;
    writeFailed.error = "Unable to write to /g/B/B.desktop: the disk is full";
    // Left as constructed, which the cases expect to read as a completed pass with nothing
    // recovered.
    PassSummary nothing;

    const struct {
        const char* name;
        PassSummary summary;
        RecoveryMode mode;
        // Affects the log alone. The same stopped summary gives "Stopped after 2 of 3 folders" and
        // a line for the recovered paths with AfterFolders, but a single line without the folder
        // numbers with Interrupt.
        StopWording wording;
        Lines lines;
        const char* end;
    } cases[] = {
        {"recovered",
         completed,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"2 path(es) recovered"},
         "completed"},
        {"nothing",
         nothing,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"Nothing to recover"},
         "completed"},
        {"dry run",
         completed,
         RecoveryMode::DryRun,
         StopWording::AfterFolders,
         {"2 path(es) would be recovered"},
         "completed"},
        {"files not written",
         failures,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"2 path(es) recovered", "1 desktop entry file(s) could not be written"},
         "completed"},
        {"stopped by the user",
         stopped,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"Stopped after 2 of 3 folders", "2 path(es) recovered"},
         "stopped"},
        {"interrupted",
         stopped,
         RecoveryMode::Repair,
         StopWording::Interrupt,
         {"Stopped: 2 path(es) recovered before the interrupt"},
         "stopped"},
        {"storage unreadable",
         unreadable,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"  games storage cannot be read: \"/g/\""},
         "storage_unreadable"},
        {"write failed",
         writeFailed,
         RecoveryMode::Repair,
         StopWording::AfterFolders,
         {"  pass stopped: Unable to write to /g/B/B.desktop: the disk is full"},
         "write_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ActivityLogSink text(log, c.wording);
        std::ostringstream out;
        JsonReport report(out);
        // keepGoing is false throughout, also for the case with unwritten files: that line comes
        // from the summary's writeFailures, not from this flag.
        const PassStart start{"/g/", "*.7z", c.mode, false, c.summary.folders};
        text.PassStarted(start);
        text.PassEnded(c.summary);
        report.PassStarted(start);
        report.PassEnded(c.summary);
        // Ending the pass writes no JSON yet. The summary object includes the exit status, which
        // is handed over afterwards by WriteSummary.
        EXPECT_EQ(out.str(), "");
        // The 7 matches no outcome of the cases, so finding it in the summary shows that the
        // status is passed through and not worked out from how the pass ended.
        report.WriteSummary(7);
        EXPECT_EQ(log.lines, c.lines);

        const json summary = json::parse(out.str())["summary"];
        EXPECT_EQ(summary["end"], c.end);
        EXPECT_EQ(summary["exit_status"], 7);
        EXPECT_EQ(summary["recovered"], c.summary.recovered);
        // The literal index holds only while Outcome::Changed has the value 1; the summaries above
        // are filled through the enumerator, so reordering the outcomes breaks this line and not
        // those.
        EXPECT_EQ(summary["counts"]["changed"], c.summary.counts[1]);
        // Outcomes that did not occur are listed too, so a reader of the report finds the same
        // keys after any of these passes.
        EXPECT_EQ(summary["counts"].size(), kOutcomeCount);
        // Both branches are made json so that the conditional has one type; an empty error has to
        // come out as null.
        EXPECT_EQ(summary["error"],
                  c.summary.error.empty() ? json(nullptr) : json(c.summary.error));
    }
}

}  // namespace
}  // namespace tarnwick
