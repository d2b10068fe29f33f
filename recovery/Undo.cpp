#include "recovery/Undo.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <span>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/StorageRoot.h"
#include "recovery/CommitLoop.h"
#include "recovery/IniFile.h"
#include "recovery/JournalIndex.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "recovery/KeyFileText.h"
#include "recovery/RestoreSteps.h"
#include "recovery/UndoLines.h"
#include "text/Format.h"
#include "text/Path.h"
#include "text/VisibleText.h"

namespace tarnwick {

namespace {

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

AnsiString Number(std::size_t number) {
    return std::to_string(number);
}

// One writer per storage, from before the journals are read: no pass is halfway through the
// journal that this undo takes up. What a killed run left staged goes, in every game folder
// and in the journal's.
void LockForUndo(std::optional<WriterLock>& lock, const StorageRoot& root,
                 const AnsiString& rootPath, const WriterLockSettings& settings) {
    lock.emplace(root, settings);
    if (lock->LastRunUnfinished()) {
        for (const AnsiString& gameFolder : ListFolders(rootPath)) {
            root.SweepStaged(gameFolder);
        }
        SweepJournalStaging(root);
    }
}

// The newest pass not undone yet, indexed; nothing where there is none, or a journal that
// cannot be read ends the search, since what it did cannot be known (`unusable` is set then).
// Runs that stopped before they changed anything are passed over, each told. Each journal is
// gone through as a stream: only the pass to undo is indexed, and none is held whole.
std::optional<JournalIndex> FindPassToUndo(const OwnFolder& folder, UndoSink& sink,
                                           bool& unusable) {
    const std::vector<AnsiString> names = JournalNames(folder);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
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
                unusable = true;
                return std::nullopt;
            case JournalFile::State::Usable:
                if (found.header.kind == JournalKind::Pass && !found.undone) {
                    return journal;
                }
                break;
        }
    }
    return std::nullopt;
}

// Tells the start of the undo of `passFile`, and what of its journal cannot be read.
void TellUndoStart(const JournalFile& passFile, UndoSink& sink, UndoResult& result) {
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
}

// Opens the undo's own journal, for the pass `passFile`; none in a dry run or where it keeps
// none.
void OpenUndoJournal(std::optional<JournalWriter>& journal, const AnsiString& rootPath,
                     const StorageRoot& root, const JournalFile& passFile, bool writing,
                     bool keepJournal) {
    if (writing && keepJournal) {
        JournalHeader header;
        header.kind = JournalKind::Undo;
        header.root = rootPath;
        header.version = TARNWICK_VERSION;
        header.undoes = passFile.name;
        journal.emplace(root, header, std::chrono::system_clock::now());
    }
}

}  // namespace

UndoResult RunUndo(const AnsiString& rootPath, UndoSink& sink, RecoveryMode mode, bool keepJournal,
                   const WriterLockSettings& lockSettings, int jobs,
                   const std::atomic<bool>* stopRequested) {
    UndoResult result;
    const bool writing = mode == RecoveryMode::Repair;
    const StorageRoot root(rootPath);
    std::optional<WriterLock> lock;
    if (writing) {
        LockForUndo(lock, root, rootPath, lockSettings);
    }
    const OwnFolder folder = OpenJournals(root);
    std::optional<JournalIndex> pass = FindPassToUndo(folder, sink, result.failed);
    if (!pass) {
        sink.UndoEnded(result, false, mode);
        return result;
    }
    const JournalFile& passFile = pass->File();
    TellUndoStart(passFile, sink, result);
    std::optional<JournalWriter> journal;
    OpenUndoJournal(journal, rootPath, root, passFile, writing, keepJournal);

    // A file that the journal names more than once is taken at its newest entry alone: it is
    // one file to restore, and counts once. Every restore is on disk once the loop is gone,
    // before the pass is marked undone, and before a stopped undo ends.
    const std::vector<std::uint32_t> order = pass->NewestFirst();
    {
        RestoreSteps steps(root, *pass, order, writing, stopRequested, journal, sink, result);
        result.stopped = CommitLoop<RestoreSteps>(steps, order.size(), jobs, stopRequested).Run();
    }
    if (result.stopped) {
        // The pass stays to be undone, and its journal stays: no journal is pruned, lest the
        // pass that the next undo is to finish be among the oldest.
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
        PruneJournals(root, kJournalsKept, by);
    }
    sink.UndoEnded(result, true, mode);
    return result;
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
