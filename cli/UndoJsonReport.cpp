/*
 * Writes an undo, and separately the history of the journals, as JSON Lines. During an undo each
 * start, note and file becomes a line at once, while the result is only stored. The caller asks
 * for the summary once the undo has returned or thrown, since only then is the exit status known.
 * WriteHistoryJson shares none of this state and reads the journals itself.
 */
#include "cli/UndoJsonReport.h"

#include "text/Exception.h"

#include <nlohmann/json.hpp>

#include "recovery/JournalStore.h"
#include "text/JsonText.h"

namespace tarnwick {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

void UndoJsonReport::UndoStarted(const JournalFile& pass) {
    pass_ = pass.name;
    json undoing;
    PutText(undoing, "journal", pass.name);
    undoing["start"] = pass.header.start;
    PutText(undoing, "mask", pass.header.mask);
    undoing["changes"] = pass.entryCount;
    out_ << JsonLine(json{{"undoing", std::move(undoing)}}) << '\n';
}

void UndoJsonReport::JournalNoted(JournalNote note, const AnsiString& journal, int line,
                                  const AnsiString& problem) {
    json object;
    object["note"] = JournalNoteName(note);
    PutText(object, "journal", journal);
    // Only a line number above 0 is told: 7 gives 7, while 0 gives null.
    object["line"] = line > 0 ? json(line) : json(nullptr);
    PutOptionalText(object, "problem", problem);
    out_ << JsonLine(object) << '\n';
}

void UndoJsonReport::FileDone(UndoOutcome outcome, const AnsiString& path) {
    json object;
    PutText(object, "path", path);
    object["outcome"] = UndoOutcomeName(outcome);
    out_ << JsonLine(object) << '\n';
}

void UndoJsonReport::UndoEnded(const UndoResult& result, bool found, RecoveryMode) {
    result_ = result;
    found_ = found;
}

// Writes a summary even if UndoEnded never came; found_ is then still false, so no pass is named
// as undone.
void UndoJsonReport::WriteSummary(int exitStatus) {
    json summary;
    PutOptionalText(summary, "undone", found_ ? pass_ : AnsiString());
    summary["restored"] = result_.restored;
    summary["left_alone"] = result_.leftAlone;
    // Only where it was stopped: a completed undo's summary is as it has always been.
    if (result_.stopped) {
        summary["stopped"] = true;
    }
    summary["exit_status"] = exitStatus;
    out_ << JsonLine(json{{"summary", std::move(summary)}}) << '\n';
}

bool WriteHistoryJson(const AnsiString& rootPath, std::ostream& out) {
    bool usable = true;
    AnsiString problem;
    const OwnFolder folder = OpenJournalFolder(StorageRoot(rootPath), false, problem);
    // Thrown before any line is written; RunJournalAction turns it into an error message and a
    // failed status.
    if (!problem.empty()) {
        throw Exception("cannot read the undo journal: " + problem);
    }
    for (const AnsiString& name : JournalNames(folder)) {
        const JournalFile journal = ReadJournal(folder, name);
        json object;
        PutText(object, "journal", name);
        const bool read = journal.state == JournalFile::State::Usable;
        // The header is consulted only for a usable journal, so "kind", "start", "mask" and
        // "undoes" hold no value for the others.
        const bool pass = read && journal.header.kind == JournalKind::Pass;
        object["state"] = read                                         ? "usable"
                          : journal.state == JournalFile::State::Empty ? "empty"
                                                                       : "unusable";
        object["kind"] = !read ? json(nullptr) : json(pass ? "pass" : "undo");
        object["start"] = read ? json(journal.header.start) : json(nullptr);
        if (pass) {
            PutText(object, "mask", journal.header.mask);
        } else {
            object["mask"] = nullptr;
        }
        PutOptionalText(object, "undoes", read && !pass ? journal.header.undoes : AnsiString());
        object["changes"] = journal.entries.size();
        object["undone"] = journal.undone;
        PutOptionalText(object, "problem", journal.problem);
        out << JsonLine(object) << '\n';
        // An empty journal does not spoil the result. One unusable journal makes it false for
        // good, yet the loop goes on, so that later journals are still listed.
        usable = usable && journal.state != JournalFile::State::Unusable;
    }
    return usable;
}

}  // namespace tarnwick
