#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/FolderOutcome.h"
#include "recovery/JournalWriter.h"
#include "recovery/PreparedFolder.h"

namespace tarnwick {

struct PassSettings;

// The undo journal of a pass, or nothing where it keeps none (a dry run, or a pass told to keep
// none): each rewritten file's line is on disk before the file is replaced, so that after a
// crash at any moment the journal covers every change, and a line whose change was not made
// after all is taken back.
class PassJournal {
public:
    // `root`, the storage opened by the pass, outlives the journal.
    PassJournal(const PassSettings& settings, const StorageRoot& root);

    // What Record gives where the disk was full and the caller may make room.
    static constexpr std::size_t kNoRoom = static_cast<std::size_t>(-1);

    // Records the rewrites among `run` in one flush. When the journal cannot be written,
    // nothing is recorded, the first rewrite becomes WriteFailed with the reason, and it gives
    // that one's place; else run.size(). With `roomAhead`, a full disk is no failure yet:
    // nothing is recorded, and it gives kNoRoom.
    std::size_t Record(std::span<PreparedFolder> run, bool roomAhead = false);

    // Takes back the lines of the last `count` changes recorded.
    void Withdraw(std::size_t count);

    // The failure that ended the journal, if it did: no file may change after it.
    const std::optional<EJournalException>& Failure() const { return failure_; }

    // Old journals go at the end of a pass that kept one; its own stays.
    void Prune() const;

private:
    bool Write(const std::vector<JournalEntry>& entries);
    void Fail(FolderOutcome& outcome) const;

    const StorageRoot& root_;
    std::optional<JournalWriter> journal_;
    std::optional<EJournalException> failure_;
};

}  // namespace tarnwick
