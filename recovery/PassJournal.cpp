/*
 * Writes journal lines for the rewrites in a run of prepared folders, and takes lines back for
 * rewrites not made. The journal exists only for a repair with KeepJournal set; without it,
 * recording counts as a success and withdrawing does nothing. A failed write leaves its exception
 * in failure_, which Record then reads.
 */
#include "recovery/PassJournal.h"

#include <chrono>
#include <utility>

#include "recovery/JournalStore.h"
#include "recovery/PassSettings.h"

namespace tarnwick {

PassJournal::PassJournal(const PassSettings& settings, const StorageRoot& root) : root_(root) {
    if (settings.Mode == RecoveryMode::Repair && settings.KeepJournal) {
        JournalHeader header;
        header.root = settings.RootPath;
        header.mask = settings.FileMask;
        header.version = TARNWICK_VERSION;
        journal_.emplace(root, std::move(header), std::chrono::system_clock::now());
    }
}

std::size_t PassJournal::Record(std::span<PreparedFolder> run, bool roomAhead) {
    std::vector<JournalEntry> entries;
    for (const PreparedFolder& folder : run) {
        if (folder.outcome.kind == Outcome::Changed) {
            entries.push_back(JournalEntryFor(folder.outcome));
        }
    }
    if (Write(entries)) {
        return run.size();
    }
    // The outcomes stay Changed here, so the caller can still do these folders one at a time.
    if (roomAhead && failure_->Kind() == FailureKind::DiskFull) {
        failure_.reset();
        return kNoRoom;
    }
    // For outcomes Ok, Changed, Changed this returns 1: OrderedCommit then finishes members 0 and
    // 1 only.
    std::size_t first = 0;
    while (run[first].outcome.kind != Outcome::Changed) {
        ++first;
    }
    Fail(run[first].outcome);
    return first;
}

void PassJournal::Withdraw(std::size_t count) {
    if (journal_ && count > 0) {
        journal_->Withdraw(count);
    }
}

void PassJournal::Prune() const {
    if (journal_ && !journal_->FileName().empty()) {
        PruneJournals(root_, kJournalsKept, journal_->FileName());
    }
}

bool PassJournal::Write(const std::vector<JournalEntry>& entries) {
    if (!journal_) {
        return true;
    }
    try {
        journal_->Record(entries);
        return true;
    } catch (const EJournalException& e) {
        failure_ = e;
        return false;
    }
}

void PassJournal::Fail(FolderOutcome& outcome) const {
    // No longer Changed, the folder is handed out by OrderedCommit without a commit.
    outcome.kind = Outcome::WriteFailed;
    outcome.error = failure_->Message();
}

}  // namespace tarnwick
