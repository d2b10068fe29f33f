#include "recovery/Undo.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/KeyFileText.h"
#include "recovery/UndoLines.h"
#include "text/Format.h"
#include "text/Path.h"
#include "text/VisibleText.h"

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

// The journal folder of `root`, opened for reading; raises when something stands in its place.
OwnFolder OpenJournals(const StorageRoot& root) {
    AnsiString problem;
    OwnFolder folder = OpenJournalFolder(root, false, problem);
    // A storage that cannot be opened has no journal to read.
    if (!problem.empty() && root.IsOpen()) {
        throw Exception("cannot read the undo journal: " + problem);
    }
    return folder;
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

AnsiString Number(std::size_t number) {
    return std::to_string(number);
}

}  // namespace

UndoResult RunUndo(const AnsiString& rootPath, UndoSink& sink, RecoveryMode mode, bool keepJournal,
                   const WriterLockSettings& lockSettings) {
    UndoResult result;
    const bool writing = mode == RecoveryMode::Repair;
    const StorageRoot root(rootPath);
    // One writer per storage, from before the journals are read: no pass is halfway through
    // the journal that this undo takes up.
    std::optional<WriterLock> lock;
    if (writing) {
        lock.emplace(root, lockSettings);
        // What a killed run left staged goes, in every game folder and in the journal's.
        if (lock->LastRunUnfinished()) {
            for (const AnsiString& gameFolder : ListFolders(rootPath)) {
                root.SweepStaged(gameFolder);
            }
            SweepJournalStaging(root);
        }
    }
    const OwnFolder folder = OpenJournals(root);

    // The newest pass not undone yet. Runs that stopped before they changed anything are passed
    // over; a journal that cannot be read ends the search, since what it did cannot be known.
    std::optional<JournalFile> pass;
    const std::vector<AnsiString> names = JournalNames(folder);
    for (auto name = names.rbegin(); name != names.rend() && !pass; ++name) {
        JournalFile journal = ReadJournal(folder, *name);
        switch (journal.state) {
            case JournalFile::State::Empty:
                sink.JournalNoted(JournalNote::EmptyJournal, journal.name, 0, "");
                break;
            case JournalFile::State::Unusable:
                sink.JournalNoted(JournalNote::UnusableJournal, journal.name, 0, journal.problem);
                result.failed = true;
                sink.UndoEnded(result, false, mode);
                return result;
            case JournalFile::State::Usable:
                if (journal.header.kind == JournalKind::Pass && !journal.undone) {
                    pass = std::move(journal);
                }
                break;
        }
    }
    if (!pass) {
        sink.UndoEnded(result, false, mode);
        return result;
    }

    sink.UndoStarted(*pass);
    const int entryLines =
        static_cast<int>(pass->entries.size() + pass->unreadableLines.size()) + 1;
    if (pass->cutShort) {
        sink.JournalNoted(JournalNote::CutShortLine, pass->name, entryLines + 1, "");
    }
    for (const int line : pass->unreadableLines) {
        sink.JournalNoted(JournalNote::UnreadableLine, pass->name, line, "");
        result.failed = true;
    }

    JournalHeader header;
    header.kind = JournalKind::Undo;
    header.root = rootPath;
    header.version = TARNWICK_VERSION;
    header.undoes = pass->name;
    std::optional<JournalWriter> journal;
    if (writing && keepJournal) {
        journal.emplace(rootPath, header, std::chrono::system_clock::now(), &root);
    }

    const auto leave = [&](UndoOutcome outcome, const AnsiString& path) {
        sink.FileDone(outcome, path);
        ++result.leftAlone;
        result.failed = true;
    };
    // A file that the journal names more than once is taken at its newest entry alone: it is
    // one file to restore, and counts once.
    std::unordered_set<AnsiString> seen;
    for (auto entry = pass->entries.rbegin(); entry != pass->entries.rend(); ++entry) {
        const AnsiString& path = entry->path;
        if (!seen.insert(path).second) {
            continue;
        }
        const AnsiString full = rootPath + path;
        if (!StaysInStorageByName(path)) {
            leave(UndoOutcome::LeavesStorage, path);
            continue;
        }
        // Looked up beneath the storage: a symbolic link on the way is followed only while it
        // stays inside, and the file read is the file that is written.
        AnsiString content;
        FileIdentity identity;
        switch (root.Read(path, content, &identity, kDesktopEntryLimit)) {
            case StorageRoot::ReadResult::Read:
                break;
            case StorageRoot::ReadResult::Missing:
            case StorageRoot::ReadResult::NotFile:
                leave(UndoOutcome::NoLongerExists, path);
                continue;
            case StorageRoot::ReadResult::Outside:
                leave(UndoOutcome::LeavesStorage, path);
                continue;
            default:
                leave(UndoOutcome::CannotRead, path);
                continue;
        }
        const FileState now = DescribeContent(content);
        if (now == entry->before) {
            // An undo that was stopped got this far; nothing is left to do for this file.
            sink.FileDone(UndoOutcome::AlreadyRestored, path);
            continue;
        }
        if (now != entry->after) {
            leave(UndoOutcome::ChangedSince, path);
            continue;
        }
        const std::optional<AnsiString> before = ContentBefore(*entry, content);
        if (!before) {
            leave(UndoOutcome::NotExact, path);
            continue;
        }
        if (!writing) {
            sink.FileDone(UndoOutcome::WouldRestore, path);
            ++result.restored;
            continue;
        }
        StagedReplacement staged;
        if (const FileWriteResult written = staged.Stage(root, path, *before, identity); !written) {
            if (written.outside) {
                leave(UndoOutcome::LeavesStorage, path);
                continue;
            }
            if (written.changedMeanwhile) {
                leave(UndoOutcome::ChangedSince, path);
                continue;
            }
            throw EIniFileException(WriteFailureMessage(full, written.problem));
        }
        if (journal) {
            journal->Record(Reversed(*entry));
        }
        // The last look at the file before its rename: an edit made since the read is kept.
        if (!staged.TargetHolds(content)) {
            staged.Discard();
            if (journal) {
                journal->Withdraw(1);
            }
            leave(UndoOutcome::ChangedSince, path);
            continue;
        }
        if (const FileWriteResult written = staged.Commit(); !written) {
            if (journal) {
                journal->Withdraw(1);
            }
            throw EIniFileException(WriteFailureMessage(full, written.problem));
        }
        sink.FileDone(UndoOutcome::Restored, path);
        ++result.restored;
    }

    if (writing) {
        const AnsiString by = journal ? journal->FileName() : AnsiString();
        if (!MarkUndone(rootPath, *pass, JournalTimeText(std::chrono::system_clock::now()), by,
                        &root)) {
            sink.JournalNoted(JournalNote::CannotMark, pass->name, 0, "");
            result.failed = true;
        }
        PruneJournals(rootPath, kJournalsKept, by, &root);
    }
    sink.UndoEnded(result, true, mode);
    return result;
}

UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log, RecoveryMode mode,
                   bool keepJournal, const WriterLockSettings& lockSettings) {
    UndoLogSink sink(log);
    return RunUndo(rootPath, sink, mode, keepJournal, lockSettings);
}

bool HasPassToUndo(const AnsiString& rootPath) {
    const OwnFolder folder = OpenJournals(StorageRoot(rootPath));
    const std::vector<AnsiString> names = JournalNames(folder);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const JournalFile journal = ReadJournalHead(folder, *name);
        if (journal.state == JournalFile::State::Unusable) {
            return true;
        }
        if (journal.state == JournalFile::State::Usable &&
            journal.header.kind == JournalKind::Pass && !journal.undone) {
            return true;
        }
    }
    return false;
}

bool ListHistory(const AnsiString& rootPath, ActivityLog& log) {
    const OwnFolder folder = OpenJournals(StorageRoot(rootPath));
    const std::vector<AnsiString> names = JournalNames(folder);
    if (names.empty()) {
        log.Add(undo_line::kNoHistory);
        return true;
    }
    std::vector<JournalFile> journals;
    journals.reserve(names.size());
    for (const AnsiString& name : names) {
        journals.push_back(ReadJournal(folder, name));
    }
    // An undo names the pass by its journal; the listing shows that pass's time.
    const auto startOf = [&](const AnsiString& name) {
        for (const JournalFile& journal : journals) {
            if (journal.name == name && journal.state == JournalFile::State::Usable) {
                return journal.header.start;
            }
        }
        return name;
    };
    bool usable = true;
    for (const JournalFile& journal : journals) {
        switch (journal.state) {
            case JournalFile::State::Empty:
                log.Add(Fill(undo_line::kHistoryEmpty, {VisibleText(journal.name)}));
                break;
            case JournalFile::State::Unusable:
                log.Add(Fill(undo_line::kHistoryUnusable,
                             {VisibleText(journal.name), VisibleText(journal.problem)}));
                usable = false;
                break;
            case JournalFile::State::Usable: {
                const AnsiString count = Number(journal.entries.size());
                if (journal.header.kind == JournalKind::Pass) {
                    log.Add(
                        Fill(undo_line::kHistoryPass, {VisibleText(journal.header.start),
                                                       VisibleText(journal.header.mask), count}) +
                        (journal.undone ? undo_line::kHistoryUndone : ""));
                } else {
                    log.Add(Fill(undo_line::kHistoryUndo,
                                 {VisibleText(journal.header.start),
                                  VisibleText(startOf(journal.header.undoes)), count}));
                }
                break;
            }
        }
    }
    return usable;
}

}  // namespace tarnwick
