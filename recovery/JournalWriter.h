#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/DurableAppendFile.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalEntry.h"
#include "text/Exception.h"

namespace tarnwick {

// Raised when the journal of a run cannot be written; the run must then change nothing more.
class EJournalException : public Exception {
public:
    explicit EJournalException(AnsiString message, FailureKind kind = FailureKind::Other)
        : Exception(std::move(message)), kind_(kind) {}

    // DiskFull where the disk had no room for the lines: the journal is as it was then.
    FailureKind Kind() const { return kind_; }

private:
    FailureKind kind_;
};

// The journal of one run of a storage: nothing is on disk until the first entry, so a run that
// changes nothing leaves no journal.
class JournalWriter {
public:
    // `header` names the run; its start time is set from `start`, and so is the file's name.
    // The journal goes into the folder of `root`, the storage opened by the run, whatever its
    // path leads to meanwhile; `root` must outlive the writer.
    JournalWriter(const StorageRoot& root, JournalHeader header,
                  std::chrono::system_clock::time_point start = std::chrono::system_clock::now());
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Writes the line of `entry` and flushes it to disk; call it before the file is replaced.
    // The first call makes the journal folder and the file with the header line. Raises
    // EJournalException "cannot keep the undo journal: <reason>" when any of it fails, after
    // which every later call raises too; but for a full disk, after which the journal is as it
    // was and a later call may find room.
    void Record(const JournalEntry& entry);
    // Record for many entries at once: their lines, in their order, go to disk in one flush.
    void Record(const std::vector<JournalEntry>& entries);

    // Takes the lines of the last `count` entries recorded off the journal again, for changes
    // that were not made after all: their files are as they were. A journal left with no entry
    // goes altogether. Where the system refuses, the lines stay, and an undo finds their files
    // as they were before the pass; the next Record then raises.
    void Withdraw(std::size_t count);

    // The journal's file name, once the first entry made it; empty before.
    const AnsiString& FileName() const { return fileName_; }
    const JournalHeader& Header() const { return header_; }

private:
    [[noreturn]] void Fail(const AnsiString& reason);

    const StorageRoot& root_;
    JournalHeader header_;
    std::chrono::system_clock::time_point start_;
    OwnFolder folder_;  // the journal folder, once the first entry opened it
    std::unique_ptr<DurableAppendFile> file_;
    AnsiString fileName_;
    AnsiString failure_;
    std::vector<std::size_t> lineSizes_;  // of each entry's line, in the order recorded
};

}  // namespace tarnwick
