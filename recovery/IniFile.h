#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/FolderFlushes.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "recovery/KeyFileText.h"
#include "text/Exception.h"

namespace tarnwick {

// The largest desktop entry file that is read, in bytes: far above any real launcher, which
// holds a few kilobytes, and low enough that reading one costs little time and memory. A larger
// one is left as it is.
inline constexpr std::size_t kDesktopEntryLimit = 1024 * 1024;

// Raised when a value cannot be stored in a desktop entry file.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// The message of a desktop entry file that cannot be written:
// "Unable to write to <file name>: <problem>", or without the colon when the problem is unknown.
AnsiString WriteFailureMessage(const AnsiString& fileName, const AnsiString& problem);

// One key line of a desktop entry file as read.
struct IniValue {
    std::string_view group;  // the name of the group it stands in
    KeyLine line;
    AnsiString value;  // as read
};

// TIniFile, the one access to a game's launcher: a desktop entry file, read once whole, beneath
// the games storage, when the object is made.
// Values are read from the text read; values written are planned as a splice of that text, in
// which every byte but those of the values stays as it was (other lines, line endings, byte
// order mark, a key line's spelling up to its value); UpdateFile puts the planned text in the
// file's place all at once, only while the file is still the one read and holds the bytes read.
// Nothing reaches the file otherwise: what is planned and not updated is dropped with the object.
// The text is laid out as KeyFileText reads it. Of repeated groups and keys of a name, the line
// read and written by name is the last one, the one the desktop launches.
class TIniFile {
public:
    // The file `relative` of the storage `root`, which outlives the object, read with the
    // storage's look-up (a link on the way is followed only while it stays inside), at most
    // `limit` bytes.
    TIniFile(const StorageRoot& root, AnsiString relative, std::size_t limit = kDesktopEntryLimit);
    // The same in the storage `root`, which the object keeps.
    TIniFile(StorageRoot&& root, AnsiString relative, std::size_t limit = kDesktopEntryLimit);
    // The file at `path`, looked up beneath its own folder.
    explicit TIniFile(const AnsiString& path, std::size_t limit = kDesktopEntryLimit);
    // Discards what was staged and not committed; writes nothing.
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The storage in which the file is looked up.
    const StorageRoot& Root() const { return *root_; }
    // The storage's path followed by the file's storage-relative path.
    const AnsiString& FileName() const;
    // How the read went: Read when the file was read whole; else the file is taken for empty,
    // and for Failed ReadCause says why in the system's words.
    StorageRoot::ReadResult ReadState() const { return read_; }
    const AnsiString& ReadCause() const { return readCause_; }
    // The file that was read, and its bytes.
    const FileIdentity& Identity() const { return identity_; }
    const AnsiString& Text() const { return text_; }

    // Value of the line of `key` in `group` that KeyFileText::Find gives (the value planned for
    // it, if any), or `defaultValue` when the file was not read or has no such line. Never raises.
    AnsiString ReadString(const AnsiString& group, const AnsiString& key,
                          const AnsiString& defaultValue);
    // Every line of `key`, of any group, in the file's order, with its value as read.
    std::vector<IniValue> ReadValues(std::string_view key);

    // Plans `value` for the line that ReadString(group, key) reads. Raises EIniFileException
    // "Unable to write to <file name>: <reason>" when the file was not read, when it has no such
    // line (nothing is added to a file), or when `value` holds a line break, which no key line
    // can hold; nothing is planned then.
    void WriteString(const AnsiString& group, const AnsiString& key, const AnsiString& value);
    // Plans `value` for the key line `line` of ReadValues; raises as above on a line break.
    void WriteString(const IniValue& line, const AnsiString& value);

    // The bytes of text the object holds.
    std::size_t HeldBytes() const {
        return text_.size() + (plannedText_ ? plannedText_->size() : 0);
    }
    // Whether the planned text differs from the text read.
    bool Modified();
    // The text read with every planned value in place.
    const AnsiString& PlannedText();

    // Makes every planned value reach the file: Stage where nothing is staged yet, a look at the
    // file right before the rename (StillAsRead), then Commit. Nothing is written when nothing
    // differs from what was read. On a failure the file is as it was, nothing of the write is
    // left, and the result says why (ChangedMeanwhile where the file changed since the read,
    // LeadsOutside where a link on its way leads out of the storage).
    Status UpdateFile(FolderFlushes* flushes = nullptr);

    // UpdateFile in steps, so that the costly first one may run ahead of the others. Stage
    // writes the planned text beside the file and flushes it, not yet in the file's place;
    // it fails as UpdateFile does, the file as it was.
    Status Stage();
    bool Staged() const { return staged_.Staged(); }
    // Whether the file is still the one read and holds exactly the text read, looked at anew.
    bool StillAsRead() const { return staged_.TargetHolds(text_); }
    // Puts the staged text in the file's place, all at once; the flush of the file's folder is
    // left to `flushes` where given. The caller has checked StillAsRead right before. On a
    // failure the file is as it was and the staged text is gone.
    Status Commit(FolderFlushes* flushes = nullptr) { return staged_.Commit(flushes); }
    // Removes the staged text; the file is left as it is.
    void Discard() { staged_.Discard(); }

private:
    const KeyFileText& Layout();
    [[noreturn]] void Refuse(const AnsiString& problem) const;

    std::optional<StorageRoot> ownRoot_;  // where the object keeps its storage
    const StorageRoot* root_;
    AnsiString relative_;
    mutable AnsiString fileName_;  // once asked for: most files are never named
    StorageRoot::ReadResult read_ = StorageRoot::ReadResult::Failed;
    AnsiString readCause_;
    FileIdentity identity_;
    AnsiString text_;
    std::optional<KeyFileText> layout_;         // of text_, once asked for
    std::map<std::size_t, ValueEdit> planned_;  // by the place of the value in the text
    std::optional<AnsiString> plannedText_;     // once asked for, until the next write
    StagedReplacement staged_;
};

}  // namespace tarnwick
