/*
 * Turns the records of a run into the JSON lines of its undo journal. A planned rewrite is first
 * reduced to its path, its value changes and a digest of the content on either side; each record
 * then becomes one object whose keys keep the order they are put in. JournalReader.cpp looks these
 * same keys up, so a key renamed here must be renamed there too.
 */
#include "recovery/JournalEntry.h"

#include <nlohmann/json.hpp>

#include "platform/Sha256.h"
#include "text/JsonText.h"

namespace tarnwick {

namespace {

// Both inner braces are pairs that begin with a string, so nlohmann::json builds an object of two
// members here, not an array.
nlohmann::ordered_json EncodeState(const FileState& state) {
    return nlohmann::ordered_json{{"size", state.size}, {"sha256", state.sha256}};
}

}  // namespace

FileState DescribeContent(std::string_view content) {
    return FileState{content.size(), Sha256Hex(content)};
}

JournalEntry JournalEntryFor(const FolderOutcome& outcome) {
    return JournalEntry{outcome.desktopEntry, outcome.changes,
                        DescribeContent(outcome.contentBefore),
                        DescribeContent(outcome.contentAfter)};
}

AnsiString EncodeHeader(const JournalHeader& header) {
    nlohmann::ordered_json line;
    line["journal"] = header.kind == JournalKind::Pass ? "pass" : "undo";
    line["format"] = header.format;
    line["start"] = header.start;
    PutText(line, "root", header.root);
    if (header.kind == JournalKind::Pass) {
        PutText(line, "mask", header.mask);
    } else {
        PutText(line, "undoes", header.undoes);
    }
    line["version"] = header.version;
    return JsonLine(line);
}

AnsiString EncodeEntry(const JournalEntry& entry) {
    nlohmann::ordered_json line;
    PutText(line, "path", entry.path);
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (const ValueChange& change : entry.changes) {
        nlohmann::ordered_json item;
        PutText(item, "group", change.group);
        PutText(item, "key", change.key);
        PutText(item, "old", change.before);
        PutText(item, "new", change.after);
        changes.push_back(std::move(item));
    }
    line["changes"] = std::move(changes);
    line["before"] = EncodeState(entry.before);
    line["after"] = EncodeState(entry.after);
    return JsonLine(line);
}

AnsiString EncodeUndone(const AnsiString& time, const AnsiString& by) {
    nlohmann::ordered_json line;
    // The key alone makes ParseJournalLine take a line for the mark, before it looks for an entry,
    // so no entry may carry it at its top level.
    line["undone"] = time;
    PutText(line, "by", by);
    return JsonLine(line);
}

}  // namespace tarnwick
