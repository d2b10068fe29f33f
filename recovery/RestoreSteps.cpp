#include "recovery/RestoreSteps.h"

#include <utility>

#include "platform/ThreadFileTable.h"
#include "recovery/IniFile.h"
#include "recovery/KeyFileText.h"
#include "text/Exception.h"

namespace tarnwick {

namespace {

constexpr char kOwnFolder[] = ".tarnwick";

// True when the storage-relative `path` names something below the storage by its words alone:
// not absolute, no drive, no step up, not into the tool's own folder.
bool StaysInStorageByName(const AnsiString& path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') {
        return false;
    }
#ifdef _WIN32
    if (path.find(':') != AnsiString::npos) {
        return false;
    }
    const char* const delimiters = "/\\";
#else
    const char* const delimiters = "/";
#endif
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = path.find_first_of(delimiters, start);
        const AnsiString name = path.substr(start, end - start);
        // Windows drops the dots at the end of a name, so "..." is ".." there too.
        if (name.empty() || name.find_first_not_of('.') == AnsiString::npos ||
            (first && name == kOwnFolder)) {
            return false;
        }
        if (end == AnsiString::npos) {
            return true;
        }
        start = end + 1;
        first = false;
    }
}

// The content that `entry`'s file held before the pass, made from `content` (what the pass left)
// by putting each old value back; nothing when that would not give exactly the recorded bytes.
// The changes stand in the order of their lines in the file, so each is matched to the next line
// of its group and key that holds the value the pass wrote.
std::optional<AnsiString> ContentBefore(const JournalEntry& entry, const AnsiString& content) {
    const KeyFileText layout(content);
    std::vector<ValueEdit> edits;
    std::size_t next = 0;
    for (const ValueChange& change : entry.changes) {
        for (;; ++next) {
            if (next == layout.keys.size()) {
                return std::nullopt;
            }
            const KeyLine& line = layout.keys[next];
            if (layout.groups[line.group] == change.group && line.key == change.key &&
                content.compare(line.valueBegin, line.valueEnd - line.valueBegin, change.after) ==
                    0) {
                edits.push_back(ValueEdit{line, change.before});
                ++next;
                break;
            }
        }
    }
    AnsiString before = ReplaceValues(content, std::move(edits));
    if (DescribeContent(before) != entry.before) {
        return std::nullopt;
    }
    return before;
}

// The entry that the undo journals for `entry`: the same file, the other way round.
JournalEntry Reversed(const JournalEntry& entry) {
    JournalEntry reversed{entry.path, {}, entry.after, entry.before};
    // In the order of their lines, as a pass writes them.
    for (const ValueChange& change : entry.changes) {
        reversed.changes.push_back(
            ValueChange{change.group, change.key, change.after, change.before});
    }
    return reversed;
}

// Reads and checks the file of `entry`; where it is to be restored, the item holds its old
// content, to be staged. Touches nothing that anyone else sees.
PreparedRestore Check(const StorageRoot& root, JournalEntry entry, bool writing) {
    PreparedRestore prepared;
    prepared.entry = std::move(entry);
    const JournalEntry& journaled = prepared.entry;
    const AnsiString& path = journaled.path;
    const auto found = [&](UndoOutcome outcome) {
        prepared.outcome = outcome;
        return std::move(prepared);
    };
    if (!StaysInStorageByName(path)) {
        return found(UndoOutcome::LeavesStorage);
    }
    // Looked up beneath the storage: a symbolic link on the way is followed only while it
    // stays inside, and the file read is the file that is written.
    AnsiString content;
    switch (root.Read(path, content, &prepared.identity, kDesktopEntryLimit)) {
        case StorageRoot::ReadResult::Read:
            break;
        case StorageRoot::ReadResult::Missing:
        case StorageRoot::ReadResult::NotFile:
            return found(UndoOutcome::NoLongerExists);
        case StorageRoot::ReadResult::Outside:
            return found(UndoOutcome::LeavesStorage);
        default:
            return found(UndoOutcome::CannotRead);
    }
    const FileState now = DescribeContent(content);
    if (now == journaled.before) {
        // An undo that was stopped got this far; nothing is left to do for this file.
        return found(UndoOutcome::AlreadyRestored);
    }
    if (now != journaled.after) {
        return found(UndoOutcome::ChangedSince);
    }
    std::optional<AnsiString> before = ContentBefore(journaled, content);
    if (!before) {
        return found(UndoOutcome::NotExact);
    }
    if (!writing) {
        return found(UndoOutcome::WouldRestore);
    }
    prepared.before = std::move(*before);
    prepared.content = std::move(content);
    return prepared;
}

}  // namespace

void RestoreSteps::ReaderStarts() {
    // As a pass's readers do: opening and closing on a table of its own waits for no other.
    KeepOwnFileTable();
}

PreparedRestore RestoreSteps::Read(std::size_t index) {
    // After a stop, a file not begun is not read, so that the undo ends within moments of it
    // however many files are read ahead.
    if (stopRequested_ != nullptr && stopRequested_->load()) {
        PreparedRestore untaken;
        untaken.untaken = true;
        return untaken;
    }
    JournalEntry entry;
    {
        const std::lock_guard<std::mutex> lock(passMutex_);
        entry = pass_.Entry(order_[index]);
    }
    return Check(root_, std::move(entry), writing_);
}

bool RestoreSteps::ToStage(const PreparedRestore& item) const {
    return !item.untaken && item.outcome == UndoOutcome::Restored;
}

void RestoreSteps::Stage(PreparedRestore& item) const {
    const AnsiString& path = item.entry.path;
    const Status written = item.staged.Stage(root_, path, item.before, item.identity);
    item.before = AnsiString();
    if (written.Is(FailureKind::LeadsOutside)) {
        item.outcome = UndoOutcome::LeavesStorage;
    } else if (written.Is(FailureKind::ChangedMeanwhile)) {
        item.outcome = UndoOutcome::ChangedSince;
    } else if (!written.ok()) {
        item.failure = WriteFailureMessage(root_.Path() + path, written.cause());
        item.outOfRoom = written.Is(FailureKind::DiskFull);
    }
}

std::size_t RestoreSteps::Bytes(const PreparedRestore& item) const {
    return item.content.size() + item.before.size() + item.entry.path.size();
}

PreparedRestore RestoreSteps::Alone(std::size_t index) {
    PreparedRestore item = Read(index);
    if (ToStage(item)) {
        Stage(item);
    }
    return item;
}

RunEnd RestoreSteps::Unready(const PreparedRestore& item) const {
    if (item.untaken) {
        return RunEnd::Stopped;
    }
    throw EIniFileException(item.failure);
}

bool RestoreSteps::ToCommit(const PreparedRestore& item) const {
    return !item.untaken && item.outcome == UndoOutcome::Restored && item.failure.empty();
}

Journaled RestoreSteps::Record(std::span<PreparedRestore> items, bool roomAhead) {
    if (!journal_) {
        return Journaled::Recorded;
    }
    std::vector<JournalEntry> lines;
    for (const PreparedRestore& item : items) {
        if (ToCommit(item)) {
            lines.push_back(Reversed(item.entry));
        }
    }
    try {
        journal_->Record(lines);
    } catch (const EJournalException& e) {
        if (roomAhead && e.Kind() == FailureKind::DiskFull) {
            return Journaled::NoRoom;
        }
        throw;
    }
    return Journaled::Recorded;
}

void RestoreSteps::Withdraw(std::size_t lines) {
    if (journal_) {
        journal_->Withdraw(lines);
    }
}

Committed RestoreSteps::Commit(PreparedRestore& item, FolderFlushes* flushes) const {
    // The last look at the file before its rename: an edit made since the read is kept.
    if (!item.staged.TargetHolds(item.content)) {
        item.staged.Discard();
        item.outcome = UndoOutcome::ChangedSince;
        return Committed::NotMade;
    }
    if (const Status written = item.staged.Commit(flushes); !written.ok()) {
        throw EIniFileException(
            WriteFailureMessage(root_.Path() + item.entry.path, written.cause()));
    }
    return Committed::Made;
}

bool RestoreSteps::Tell(const PreparedRestore& item) {
    sink_.FileDone(item.outcome, item.entry.path);
    switch (item.outcome) {
        case UndoOutcome::Restored:
        case UndoOutcome::WouldRestore:
            ++result_.restored;
            break;
        case UndoOutcome::AlreadyRestored:
            break;
        default:
            ++result_.leftAlone;
            result_.failed = true;
            break;
    }
    return true;
}

}  // namespace tarnwick
