/*
 * Reads a desktop entry file whole on construction and turns value edits into one replacement
 * text. Reads and writes find their line through a layout of the text as read, which later calls
 * leave unchanged, so byte offsets stay valid as keys for planned edits. Planned edits are spliced
 * into a cached text, which is staged, checked against the file and then committed. Values are
 * planned before staging, because the update reuses text that is already staged.
 */
#include "recovery/IniFile.h"

#include <utility>

#include "text/Path.h"

namespace tarnwick {

AnsiString WriteFailureMessage(const AnsiString& fileName, const AnsiString& problem) {
    return "Unable to write to " + fileName + (problem.empty() ? "" : ": " + problem);
}

TIniFile::TIniFile(const StorageRoot& root, AnsiString relative, std::size_t limit)
    : root_(&root), relative_(std::move(relative)) {
    read_ = root.Read(relative_, text_, &identity_, limit, &readCause_);
}

// The member order matters: ownRoot_ is declared before root_, so it already holds the storage
// when root_ takes its address.
TIniFile::TIniFile(StorageRoot&& root, AnsiString relative, std::size_t limit)
    : ownRoot_(std::move(root)), root_(&*ownRoot_), relative_(std::move(relative)) {
    read_ = root_->Read(relative_, text_, &identity_, limit, &readCause_);
}

const AnsiString& TIniFile::FileName() const {
    if (fileName_.empty()) {
        fileName_ = root_->Path() + relative_;
    }
    return fileName_;
}

namespace {

// `path` split at the platform's delimiter alone, which on Windows "/" stands for too.
AnsiString NativePath(const AnsiString& path) {
    return PathDelim == '\\' ? ReplaceDelimiters(path, PathDelim) : path;
}

}  // namespace

TIniFile::TIniFile(const AnsiString& path, std::size_t limit)
    : ownRoot_(std::in_place, ExtractFilePath(NativePath(path))),
      root_(&*ownRoot_),
      relative_(ExtractFileName(NativePath(path))),
      fileName_(path) {
    // A folder that does not open leaves read_ at Failed and the text empty, so ReadString returns
    // its defaults and WriteString by name refuses.
    if (!ownRoot_->IsOpen()) {
        readCause_ = ownRoot_->Problem();
        return;
    }
    read_ = ownRoot_->Read(relative_, text_, &identity_, limit, &readCause_);
}

TIniFile::~TIniFile() = default;

const KeyFileText& TIniFile::Layout() {
    if (!layout_) {
        layout_.emplace(text_);
    }
    return *layout_;
}

AnsiString TIniFile::ReadString(const AnsiString& group, const AnsiString& key,
                                const AnsiString& defaultValue) {
    const std::optional<KeyLine> line = Layout().Find(group, key);
    if (!line) {
        return defaultValue;
    }
    // A planned value wins over the text, so a caller reads back what it wrote before anything
    // reaches the file.
    if (const auto planned = planned_.find(line->valueBegin); planned != planned_.end()) {
        return planned->second.value;
    }
    // The end offset is exclusive: a value from 25 to 29 is the four bytes substr(25, 4).
    return text_.substr(line->valueBegin, line->valueEnd - line->valueBegin);
}

std::vector<IniValue> TIniFile::ReadValues(std::string_view key) {
    const KeyFileText& layout = Layout();
    std::vector<IniValue> values;
    for (const KeyLine& line : layout.keys) {
        if (line.key == key) {
            values.push_back(
                IniValue{layout.groups[line.group], line,
                         text_.substr(line.valueBegin, line.valueEnd - line.valueBegin)});
        }
    }
    return values;
}

void TIniFile::Refuse(const AnsiString& problem) const {
    throw EIniFileException(WriteFailureMessage(fileName_, problem));
}

void TIniFile::WriteString(const AnsiString& group, const AnsiString& key,
                           const AnsiString& value) {
    // Checked before the look-up, since an unread file has empty text and would otherwise be
    // reported as lacking the key.
    if (read_ != StorageRoot::ReadResult::Read) {
        Refuse(read_ == StorageRoot::ReadResult::TooLarge ? "the file is too large"
                                                          : "the file cannot be read");
    }
    const std::optional<KeyLine> line = Layout().Find(group, key);
    if (!line) {
        Refuse("the file has no key \"" + key + "\" in group \"" + group + "\"");
    }
    WriteString(IniValue{group, *line, AnsiString()}, value);
}

void TIniFile::WriteString(const IniValue& line, const AnsiString& value) {
    // A line break would end the key line early and make the rest a line of its own. The check
    // precedes the insertion, so earlier plans survive a refusal.
    if (value.find_first_of("\r\n") != AnsiString::npos) {
        Refuse("the value holds a line break");
    }
    // Keyed by the value's offset in the text as read, so a second write to the same line replaces
    // the first.
    planned_.insert_or_assign(line.line.valueBegin, ValueEdit{line.line, value});
    plannedText_.reset();
}

const AnsiString& TIniFile::PlannedText() {
    if (!plannedText_) {
        std::vector<ValueEdit> edits;
        edits.reserve(planned_.size());
        for (const auto& [at, edit] : planned_) {
            // The edits are copied in ascending offset order, and planned_ keeps its own for later
            // reads.
            edits.push_back(edit);
        }
        plannedText_ = ReplaceValues(text_, std::move(edits));
    }
    return *plannedText_;
}

bool TIniFile::Modified() {
    // Writing back the value already there counts as no change, hence the comparison of whole
    // texts.
    return !planned_.empty() && PlannedText() != text_;
}

Status TIniFile::Stage() {
    return staged_.Stage(*root_, relative_, PlannedText(), identity_);
}

Status TIniFile::UpdateFile(FolderFlushes* flushes) {
    if (!Modified()) {
        return {};
    }
    if (!staged_.Staged()) {
        if (Status staged = Stage(); !staged.ok()) {
            return staged;
        }
    }
    // The last look at the file before its rename: an edit made since the read is kept.
    if (!StillAsRead()) {
        staged_.Discard();
        return Failure{"the file changed since it was read", FailureKind::ChangedMeanwhile};
    }
    return Commit(flushes);
}

}  // namespace tarnwick
