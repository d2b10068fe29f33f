#include "recovery/Undo.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <span>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileWriteResult.h"
#include "platform/FolderFlushes.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"
#include "recovery/IniFile.h"
#include "recovery/JournalIndex.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/KeyFileText.h"
#include "recovery/OrderedWork.h"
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

// One file of the pass, read, checked and, where it is to be restored, staged ahead of its turn.
struct PreparedRestore {
    JournalEntry entry;
    // What was found; Restored: the old content is staged, to be put in place in its turn.
    UndoOutcome outcome = UndoOutcome::Restored;
    AnsiString content;  // what the file held when it was read, for a restore
    StagedReplacement staged;
    AnsiString failure;      // why the old content could not be staged; the undo ends with it
    bool outOfRoom = false;  // ... because the disk is full
    bool untaken = false;    // a stop had come before it was begun: nothing of it was looked at
};

// Reads and checks the file of `entry` and, in a writing undo where it is to be restored, stages
// its old content. Touches nothing that anyone else sees.
PreparedRestore PrepareRestore(const StorageRoot& root, JournalEntry entry, bool writing) {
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
    FileIdentity identity;
    switch (root.Read(path, content, &identity, kDesktopEntryLimit)) {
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
    const std::optional<AnsiString> before = ContentBefore(journaled, content);
    if (!before) {
        return found(UndoOutcome::NotExact);
    }
    if (!writing) {
        return found(UndoOutcome::WouldRestore);
    }
    if (const FileWriteResult written = prepared.staged.Stage(root, path, *before, identity);
        !written) {
        if (written.outside) {
            return found(UndoOutcome::LeavesStorage);
        }
        if (written.changedMeanwhile) {
            return found(UndoOutcome::ChangedSince);
        }
        prepared.failure = WriteFailureMessage(root.Path() + path, written.problem);
        prepared.outOfRoom = written.problem == "the disk is full";
    }
    prepared.content = std::move(content);
    return prepared;
}

// Whether the prepared file is staged, to be restored in its turn.
bool ToRestore(const PreparedRestore& prepared) {
    return !prepared.untaken && prepared.outcome == UndoOutcome::Restored &&
           prepared.failure.empty();
}

bool StopAsked(const std::atomic<bool>* stopRequested) {
    return stopRequested != nullptr && stopRequested->load();
}

// Files read and staged ahead per job: enough to keep every job busy while the file in turn is
// put in place and told, few enough that memory does not grow with the journal.
constexpr std::size_t kWindowPerJob = 4;

// Files prepared ahead that are finished together at most: the undo journal's lines of their
// restores go to disk in one flush.
constexpr std::size_t kRunLength = 32;

}  // namespace

UndoResult RunUndo(const AnsiString& rootPath, UndoSink& sink, RecoveryMode mode, bool keepJournal,
                   const WriterLockSettings& lockSettings, int jobs,
                   const std::atomic<bool>* stopRequested) {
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
    // Each journal is gone through as a stream: only the pass to undo is indexed, and none is
    // held whole.
    std::optional<JournalIndex> pass;
    const std::vector<AnsiString> names = JournalNames(folder);
    for (auto name = names.rbegin(); name != names.rend() && !pass; ++name) {
        std::optional<JournalIndex> journal;
        journal.emplace(folder, *name, false);
        if (journal->File().state == JournalFile::State::Usable &&
            journal->File().header.kind == JournalKind::Pass && !journal->File().undone) {
            journal.emplace(folder, *name, true);
        }
        const JournalFile& found = journal->File();
        switch (found.state) {
            case JournalFile::State::Empty:
                sink.JournalNoted(JournalNote::EmptyJournal, found.name, 0, "");
                break;
            case JournalFile::State::Unusable:
                sink.JournalNoted(JournalNote::UnusableJournal, found.name, 0, found.problem);
                result.failed = true;
                sink.UndoEnded(result, false, mode);
                return result;
            case JournalFile::State::Usable:
                if (found.header.kind == JournalKind::Pass && !found.undone) {
                    pass = std::move(journal);
                }
                break;
        }
    }
    if (!pass) {
        sink.UndoEnded(result, false, mode);
        return result;
    }

    const JournalFile& passFile = pass->File();
    sink.UndoStarted(passFile);
    const int entryLines =
        static_cast<int>(passFile.entryCount + passFile.unreadableLines.size()) + 1;
    if (passFile.cutShort) {
        sink.JournalNoted(JournalNote::CutShortLine, passFile.name, entryLines + 1, "");
    }
    for (const int line : passFile.unreadableLines) {
        sink.JournalNoted(JournalNote::UnreadableLine, passFile.name, line, "");
        result.failed = true;
    }

    JournalHeader header;
    header.kind = JournalKind::Undo;
    header.root = rootPath;
    header.version = TARNWICK_VERSION;
    header.undoes = passFile.name;
    std::optional<JournalWriter> journal;
    if (writing && keepJournal) {
        journal.emplace(rootPath, header, std::chrono::system_clock::now(), &root);
    }

    // A file that the journal names more than once is taken at its newest entry alone: it is
    // one file to restore, and counts once.
    const std::vector<std::uint32_t> order = pass->NewestFirst();
    const unsigned threads = static_cast<unsigned>(std::max(jobs, 1));
    FolderFlushes flushes(threads);
    // With more than one job, the files after the one in turn are read, checked and staged on
    // threads of their own; each is still put in place and told in the journal's order.
    std::optional<OrderedWork<PreparedRestore>> ahead;
    if (threads > 1 && order.size() > 1) {
        try {
            ahead.emplace(threads, [](const PreparedRestore& prepared) {
                return prepared.content.size() + prepared.entry.path.size();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the undo goes one file at a time, as with one job.
        }
    }
    const std::size_t window = threads * kWindowPerJob;
    // What is read ahead holds about as much text as one largest launcher per job.
    const std::size_t budget = threads * kDesktopEntryLimit;
    std::size_t next = 0;   // the entry of `order` in turn
    std::size_t given = 0;  // the entries handed to `ahead`
    // After a stop only the file in turn is still given, where nothing is, for the run to take.
    const auto fill = [&] {
        while (ahead && given < order.size() && given - next < window &&
               (given == next || (ahead->Held() < budget && !StopAsked(stopRequested)))) {
            ahead->Give(
                [&root, writing, stopRequested, entry = pass->Entry(order[given])]() mutable {
                    // After a stop, a file not begun is not read, so that the undo ends within
                    // moments of it however many files are given ahead.
                    if (StopAsked(stopRequested)) {
                        PreparedRestore untaken;
                        untaken.untaken = true;
                        return untaken;
                    }
                    return PrepareRestore(root, std::move(entry), writing);
                });
            ++given;
        }
    };
    // On a nearly full disk, what is staged ahead takes the room that a restore and its journal
    // line need: the undo lets go of all of it and goes on one file at a time, as with one job,
    // so that it goes through wherever one job would.
    const auto oneAtATime = [&](std::vector<PreparedRestore>& run) {
        run.clear();
        ahead.reset();
    };
    const auto tell = [&](const PreparedRestore& prepared) {
        sink.FileDone(prepared.outcome, prepared.entry.path);
        switch (prepared.outcome) {
            case UndoOutcome::Restored:
            case UndoOutcome::WouldRestore:
                ++result.restored;
                break;
            case UndoOutcome::AlreadyRestored:
                break;
            default:
                ++result.leftAlone;
                result.failed = true;
                break;
        }
    };
    // Records the journal lines of the restores among `members` in one flush; false, with
    // nothing recorded, where the disk is full and the files read ahead may be let go of.
    const auto record = [&](std::span<const PreparedRestore> members, std::size_t& recorded) {
        std::vector<JournalEntry> lines;
        for (const PreparedRestore& member : members) {
            if (ToRestore(member)) {
                lines.push_back(Reversed(member.entry));
            }
        }
        recorded = 0;
        if (!journal || lines.empty()) {
            return true;
        }
        try {
            journal->Record(lines);
        } catch (const EJournalException& e) {
            if (ahead && e.Message().ends_with("the disk is full")) {
                return false;
            }
            throw;
        }
        recorded = lines.size();
        return true;
    };
    const auto withdraw = [&](std::size_t& recorded) {
        if (journal && recorded > 0) {
            journal->Withdraw(recorded);
        }
        recorded = 0;
    };

    // Set once a stop ended the undo before its last file: the files told are done, the file in
    // turn and those after it are not.
    bool stopped = false;
    while (next < order.size() && !stopped) {
        if (StopAsked(stopRequested)) {
            stopped = true;
            break;
        }
        // A run: the file in turn and those after it that are prepared already.
        std::vector<PreparedRestore> run;
        if (ahead) {
            fill();
            run.push_back(ahead->Take());
            while (run.size() < kRunLength && next + run.size() < order.size()) {
                fill();
                std::optional<PreparedRestore> more = ahead->TryTake();
                if (!more) {
                    break;
                }
                run.push_back(std::move(*more));
            }
        } else {
            run.push_back(PrepareRestore(root, pass->Entry(order[next]), writing));
        }
        // Members that are finished as prepared: those before the first whose staging failed,
        // or that a stop left untaken.
        std::size_t ready = 0;
        while (ready < run.size() && run[ready].failure.empty() && !run[ready].untaken) {
            ++ready;
        }
        std::size_t recorded = 0;  // lines at the journal's end for restores not made yet
        if (!record(std::span(run).first(ready), recorded)) {
            oneAtATime(run);
            continue;
        }
        bool dropped = false;
        for (std::size_t m = 0; m < ready; ++m) {
            PreparedRestore& member = run[m];
            // Asked before each file, so that what is restored is the first files of the order
            // whatever the jobs: the lines recorded for this one and those after it go again,
            // and what is staged for them goes with the run.
            if (StopAsked(stopRequested)) {
                withdraw(recorded);
                stopped = true;
                break;
            }
            if (!ToRestore(member)) {
                tell(member);
                ++next;
                continue;
            }
            // The last look at the file before its rename: an edit made since the read is kept.
            if (!member.staged.TargetHolds(member.content)) {
                member.staged.Discard();
                // Its line and those after it go; those after it are recorded anew.
                withdraw(recorded);
                member.outcome = UndoOutcome::ChangedSince;
                tell(member);
                ++next;
                if (!record(std::span(run).subspan(m + 1, ready - m - 1), recorded)) {
                    oneAtATime(run);
                    dropped = true;
                    break;
                }
                continue;
            }
            const FileWriteResult written =
                ahead ? member.staged.Commit(&flushes) : member.staged.Commit();
            if (!written) {
                withdraw(recorded);
                throw EIniFileException(
                    WriteFailureMessage(rootPath + member.entry.path, written.problem));
            }
            --recorded;
            tell(member);
            ++next;
        }
        if (stopped || dropped || ready == run.size()) {
            continue;
        }
        if (run[ready].untaken) {
            stopped = true;
            continue;
        }
        if (run[ready].outOfRoom && ahead) {
            oneAtATime(run);
            continue;
        }
        throw EIniFileException(run[ready].failure);
    }
    // Every restore is on disk before the pass is marked undone, and before a stopped undo ends.
    ahead.reset();
    flushes.Flush();

    if (stopped) {
        // The pass stays to be undone, and its journal stays: no journal is pruned, lest the
        // pass that the next undo is to finish be among the oldest.
        result.stopped = true;
        sink.UndoEnded(result, true, mode);
        return result;
    }
    if (writing) {
        const AnsiString by = journal ? journal->FileName() : AnsiString();
        pass->Close();
        if (!pass->MarkUndone(folder, JournalTimeText(std::chrono::system_clock::now()), by)) {
            sink.JournalNoted(JournalNote::CannotMark, passFile.name, 0, "");
            result.failed = true;
        }
        PruneJournals(rootPath, kJournalsKept, by, &root);
    }
    sink.UndoEnded(result, true, mode);
    return result;
}

UndoResult RunUndo(const AnsiString& rootPath, ActivityLog& log, RecoveryMode mode,
                   bool keepJournal, const WriterLockSettings& lockSettings, int jobs,
                   const std::atomic<bool>* stopRequested) {
    UndoLogSink sink(log);
    return RunUndo(rootPath, sink, mode, keepJournal, lockSettings, jobs, stopRequested);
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
