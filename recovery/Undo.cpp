#include "recovery/Undo.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/FileSystem.h"
#include "recovery/IniFile.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/KeyFileText.h"
#include "recovery/UndoLines.h"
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

// True when `real`, a resolved path, lies below the resolved storage `realRoot`.
bool IsBelow(const AnsiString& real, const AnsiString& realRoot) {
    if (real.empty() || realRoot.empty()) {
        return false;
    }
    const AnsiString prefix = realRoot.back() == PathDelim ? realRoot : realRoot + PathDelim;
    return real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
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

UndoResult RunUndo(const AnsiString& rootPath, UndoSink& sink, RecoveryMode mode,
                   bool keepJournal) {
    UndoResult result;
    const AnsiString folder = JournalFolder(rootPath);

    // The newest pass not undone yet. Runs that stopped before they changed anything are passed
    // over; a journal that cannot be read ends the search, since what it did cannot be known.
    std::optional<JournalFile> pass;
    const std::vector<AnsiString> names = JournalNames(rootPath);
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

    const bool writing = mode == RecoveryMode::Repair;
    JournalHeader header;
    header.kind = JournalKind::Undo;
    header.root = rootPath;
    header.version = TARNWICK_VERSION;
    header.undoes = pass->name;
    std::optional<JournalWriter> journal;
    if (writing && keepJournal) {
        journal.emplace(rootPath, header);
    }

    const AnsiString realRoot = RealPath(rootPath);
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
        if (!FileExists(full)) {
            leave(UndoOutcome::NoLongerExists, path);
            continue;
        }
        // A symbolic link on the way may point anywhere; what it leads to must be in the storage.
        if (!IsBelow(RealPath(full), realRoot)) {
            leave(UndoOutcome::LeavesStorage, path);
            continue;
        }
        AnsiString content;
        if (ReadWholeFile(full, content, kDesktopEntryLimit) != FileRead::Done) {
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
        if (journal) {
            journal->Record(Reversed(*entry));
        }
        const FileWriteResult written = ReplaceFileContent(full, *before);
        if (!written) {
            throw EIniFileException(WriteFailureMessage(full, written.problem));
        }
        sink.FileDone(UndoOutcome::Restored, path);
        ++result.restored;
    }

    if (writing) {
        const AnsiString by = journal ? journal->FileName() : AnsiString();
        if (!MarkUndone(rootPath, *pass, JournalTimeText(std::chrono::system_clock::now()), by)) {
            sink.JournalNoted(JournalNote::CannotMark, pass->name, 0, "");
            result.failed = true;
        }
        PruneJournals(rootPath);
    }
    sink.UndoEnded(result, true, mode);
    return result;
}

UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log, RecoveryMode mode,
                   bool keepJournal) {
    UndoLogSink sink(log);
    return RunUndo(rootPath, sink, mode, keepJournal);
}

bool HasPassToUndo(const AnsiString& rootPath) {
    const AnsiString folder = JournalFolder(rootPath);
    const std::vector<AnsiString> names = JournalNames(rootPath);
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
    const AnsiString folder = JournalFolder(rootPath);
    const std::vector<AnsiString> names = JournalNames(rootPath);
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
