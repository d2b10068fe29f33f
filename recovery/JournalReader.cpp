/*
 * Parses the lines of an undo journal back into a header, entries and the undone mark, checking
 * each field before it is used. The parsers report bad input through an empty optional, a line
 * kind or a problem text, and one bad line after the header does not stop the rest from being
 * read. Parse drives them over a content held in memory, and the Read functions fetch that content
 * and turn a failed read into an Unusable journal. JournalIndex calls the two line parsers
 * directly, so both ways of reading judge a line alike.
 */
#include "recovery/JournalReader.h"

#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "text/JsonText.h"

namespace tarnwick {

namespace {

using nlohmann::json;

// Parsing runs with exceptions off, so broken JSON comes back as a discarded value. Valid JSON
// that is not an object, such as a number or an array, is refused as well.
std::optional<json> ParseObject(std::string_view line) {
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// Upper-case digits are refused: Only the form that FileState describes counts as a digest.
bool IsDigest(const AnsiString& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == AnsiString::npos;
}

// Each type is tested before get, which would throw on a mismatch. The size must be an unsigned
// integer, so -1 and 1.5 both make the state unreadable.
std::optional<FileState> ReadState(const json& line, const char* name) {
    const auto state = line.find(name);
    if (state == line.end() || !state->is_object()) {
        return std::nullopt;
    }
    const auto size = state->find("size");
    const auto digest = state->find("sha256");
    if (size == state->end() || !size->is_number_unsigned() || digest == state->end() ||
        !digest->is_string() || !IsDigest(digest->get<std::string>())) {
        return std::nullopt;
    }
    return FileState{size->get<std::uint64_t>(), digest->get<std::string>()};
}

std::optional<JournalEntry> ReadEntry(const json& line) {
    JournalEntry entry;
    const std::optional<AnsiString> path = GetText(line, "path");
    const auto changes = line.find("changes");
    const std::optional<FileState> before = ReadState(line, "before");
    const std::optional<FileState> after = ReadState(line, "after");
    // An entry is taken whole or not at all: a missing path or state, or an empty list of changes,
    // makes the line unreadable, as does a single bad change in the loop below.
    if (!path || changes == line.end() || !changes->is_array() || changes->empty() || !before ||
        !after) {
        return std::nullopt;
    }
    entry.path = *path;
    entry.before = *before;
    entry.after = *after;
    for (const json& item : *changes) {
        if (!item.is_object()) {
            return std::nullopt;
        }
        const std::optional<AnsiString> group = GetText(item, "group");
        const std::optional<AnsiString> key = GetText(item, "key");
        const std::optional<AnsiString> oldValue = GetText(item, "old");
        const std::optional<AnsiString> newValue = GetText(item, "new");
        if (!group || !key || !oldValue || !newValue) {
            return std::nullopt;
        }
        entry.changes.push_back(ValueChange{*group, *key, *oldValue, *newValue});
    }
    return entry;
}

// Fills `journal.header` from the first line; false with `journal.problem` when it is none.
bool ReadHeader(std::string_view text, JournalFile& journal) {
    const std::optional<json> line = ParseObject(text);
    if (!line) {
        journal.problem = "its first line is not JSON";
        return false;
    }
    const auto kind = line->find("journal");
    const auto format = line->find("format");
    // The tests rely on their order: the iterators are compared with end before they are followed,
    // and the type is known before get.
    if (kind == line->end() || !kind->is_string() || format == line->end() ||
        !format->is_number_integer() || format->get<long long>() < 1) {
        journal.problem = "it is not an undo journal";
        return false;
    }
    // Tested before the kind and the other keys, since a newer layout may have changed them. With
    // kJournalFormat at 1, a format of 2 is reported as a newer version even when its kind is
    // unknown here.
    if (format->get<long long>() > kJournalFormat) {
        journal.problem = "a newer version of the program wrote it (format " +
                          std::to_string(format->get<long long>()) + ")";
        return false;
    }
    JournalHeader& header = journal.header;
    // The value lies between 1 and kJournalFormat by now, so the cast to int loses nothing.
    header.format = static_cast<int>(format->get<long long>());
    if (*kind == "pass") {
        header.kind = JournalKind::Pass;
    } else if (*kind == "undo") {
        header.kind = JournalKind::Undo;
    } else {
        journal.problem = "it is not an undo journal";
        return false;
    }
    const auto start = line->find("start");
    const std::optional<AnsiString> root = GetText(*line, "root");
    const auto version = line->find("version");
    // Only the start and the root are required. A missing version, mask or undoes leaves that
    // field empty and the journal usable.
    if (start == line->end() || !start->is_string() || !root) {
        journal.problem = "its first line does not name the run";
        return false;
    }
    header.start = start->get<std::string>();
    header.root = *root;
    if (version != line->end() && version->is_string()) {
        header.version = version->get<std::string>();
    }
    if (header.kind == JournalKind::Pass) {
        header.mask = GetText(*line, "mask").value_or(AnsiString());
    } else {
        header.undoes = GetText(*line, "undoes").value_or(AnsiString());
    }
    return true;
}

}  // namespace

// Sets the header or the problem but not the state, which the caller must set from the result, as
// JournalIndex::Take does.
bool ParseJournalHeader(std::string_view line, JournalFile& journal) {
    return ReadHeader(line, journal);
}

JournalLine ParseJournalLine(std::string_view line, JournalEntry* entry) {
    const std::optional<json> object = ParseObject(line);
    // The mark is looked for first, so an object with this key is Undone whatever else it holds.
    if (object && object->contains("undone")) {
        return JournalLine::Undone;
    }
    std::optional<JournalEntry> read;
    if (object) {
        read = ReadEntry(*object);
    }
    if (!read) {
        return JournalLine::Unreadable;
    }
    // `entry` is written only when the result is Entry. With a null pointer the line is still
    // checked in full, so the result is the same.
    if (entry != nullptr) {
        *entry = std::move(*read);
    }
    return JournalLine::Entry;
}

namespace {

// ParseJournal, or with `entries` false the same but for the entries, the unreadable lines and
// the whole lines, which are not kept: only a line that may mark the run undone is parsed.
JournalFile Parse(const AnsiString& name, const AnsiString& content, bool entries) {
    JournalFile journal;
    journal.name = name;
    // Everything after the last line end is left out of the parsing. For the content "H\nE1\nE2"
    // of 7 bytes the last line end is at 4, so the text is the first 5 bytes, E2 is ignored, and
    // cutShort is true because 5 < 7.
    const std::size_t wholeEnd = content.rfind('\n');
    const std::string_view text =
        std::string_view(content).substr(0, wholeEnd == AnsiString::npos ? 0 : wholeEnd + 1);
    if (entries) {
        journal.wholeLines = AnsiString(text);
    }
    // A line is on disk before its file is replaced, so a line without its end never had a
    // write follow it.
    journal.cutShort =
        wholeEnd == AnsiString::npos ? !content.empty() : wholeEnd + 1 < content.size();

    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        // The text ends with a line end whenever it is not empty, so this search finds one on each
        // turn.
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            if (!ReadHeader(line, journal)) {
                journal.state = JournalFile::State::Unusable;
                return journal;
            }
            journal.state = JournalFile::State::Usable;
            continue;
        }
        // Only the marker's line holds the key; a value holds the quote before it escaped.
        if (!entries && line.find("\"undone\"") == std::string_view::npos) {
            continue;
        }
        JournalEntry entry;
        // Without `entries`, a line that passed the filter above counts only if it really parses
        // as the mark. An entry or a broken line that merely contains the quoted word is dropped
        // without a trace.
        switch (ParseJournalLine(line, entries ? &entry : nullptr)) {
            case JournalLine::Undone:
                journal.undone = true;
                break;
            case JournalLine::Entry:
                if (entries) {
                    journal.entries.push_back(std::move(entry));
                    ++journal.entryCount;
                }
                break;
            case JournalLine::Unreadable:
                if (entries) {
                    journal.unreadableLines.push_back(number);
                }
                break;
        }
    }
    return journal;
}

// The folder and the name are joined as they are, so `folder` must already end with its delimiter.
JournalFile Read(const AnsiString& folder, const AnsiString& name, bool entries) {
    AnsiString content;
    if (ReadWholeFile(folder + name, content, kAnyFileSize) != FileRead::Done) {
        JournalFile journal;
        journal.name = name;
        journal.state = JournalFile::State::Unusable;
        journal.problem = "it cannot be read";
        return journal;
    }
    return Parse(name, content, entries);
}

JournalFile Read(const OwnFolder& folder, const AnsiString& name, bool entries) {
    AnsiString content;
    // Unlike the read by folder name above, this one is capped at kJournalReadLimit, and a larger
    // journal is reported as too large.
    const StorageRoot::ReadResult read = folder.Read(name, content, kJournalReadLimit);
    if (read != StorageRoot::ReadResult::Read) {
        JournalFile journal;
        journal.name = name;
        journal.state = JournalFile::State::Unusable;
        journal.problem = read == StorageRoot::ReadResult::TooLarge  ? "it is too large"
                          : read == StorageRoot::ReadResult::NotFile ? "it is not a plain file"
                                                                     : "it cannot be read";
        return journal;
    }
    return Parse(name, content, entries);
}

}  // namespace

JournalFile ReadJournal(const OwnFolder& folder, const AnsiString& name) {
    return Read(folder, name, true);
}

JournalFile ReadJournalHead(const OwnFolder& folder, const AnsiString& name) {
    // The first line names the run and the last marks it undone: of a large journal only its
    // ends are read, so that telling many journals apart costs little whatever their size.
    constexpr std::size_t kEnd = 64 * 1024;
    AnsiString head;
    AnsiString tail;
    const StorageRoot::ReadResult read = folder.ReadEnds(name, kEnd, head, tail);
    if (read != StorageRoot::ReadResult::Read) {
        JournalFile journal;
        journal.name = name;
        journal.state = JournalFile::State::Unusable;
        journal.problem = read == StorageRoot::ReadResult::NotFile ? "it is not a plain file"
                                                                   : "it cannot be read";
        return journal;
    }
    // Without a tail the head is parsed as the whole content, and the mark is then found on any of
    // its lines.
    if (tail.empty()) {
        return Parse(name, head, false);
    }
    // The first whole line of the head and the last whole line of the tail.
    const std::size_t firstEnd = head.find('\n');
    // For a tail of "x}\nLAST\n" lastEnd is 7 and lastStart is 2, so 5 bytes from 3 on are taken:
    // LAST with its line end. The test for 0 keeps lastEnd - 1 from wrapping round to the largest
    // value.
    const std::size_t lastEnd = tail.rfind('\n');
    const std::size_t lastStart = lastEnd == AnsiString::npos || lastEnd == 0
                                      ? AnsiString::npos
                                      : tail.rfind('\n', lastEnd - 1);
    AnsiString ends = firstEnd == AnsiString::npos ? head : head.substr(0, firstEnd + 1);
    // When the tail does not show where its last line starts, only the first line is parsed, as a
    // fragment could not be read as JSON.
    if (lastStart != AnsiString::npos) {
        ends += tail.substr(lastStart + 1, lastEnd - lastStart);
    }
    return Parse(name, ends, false);
}

JournalFile ParseJournal(const AnsiString& name, const AnsiString& content) {
    return Parse(name, content, true);
}

JournalFile ReadJournal(const AnsiString& folder, const AnsiString& name) {
    return Read(folder, name, true);
}

// Reads the whole file, not just its ends, and leaves it to Parse to skip the entries, so a mark
// counts on whichever line after the header it stands.
JournalFile ReadJournalHead(const AnsiString& folder, const AnsiString& name) {
    return Read(folder, name, false);
}

}  // namespace tarnwick
