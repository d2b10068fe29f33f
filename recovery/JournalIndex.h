#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalReader.h"

namespace tarnwick {

// The longest journal line that is read; a longer one is unreadable. Far above the line of a
// rewrite of the largest desktop entry file that is read, its values escaped twice over.
inline constexpr std::size_t kJournalLineLimit = std::size_t{16} << 20;

// A journal gone through once, a piece at a time, as the undo takes it up: of each entry only
// where its line lies is kept, a few bytes whatever the entry holds, so that a journal of any
// size costs little memory. The file stays open until Close, and entries are read from it again
// one by one as they are wanted.
class JournalIndex {
public:
    // Reads the journal `name` of `folder` as ReadJournal does: the same state, problem, header,
    // unreadable lines and marks, up to kJournalReadLimit bytes. File().entries and
    // File().wholeLines stay empty; File().entryCount counts the entries. With `entries` false,
    // only the state, the header and the undone mark are read, as ReadJournalHead gives them
    // but from every line.
    JournalIndex(const OwnFolder& folder, const AnsiString& name, bool entries = true);
    ~JournalIndex();
    JournalIndex(const JournalIndex&) = delete;
    JournalIndex& operator=(const JournalIndex&) = delete;
    JournalIndex(JournalIndex&&) noexcept;
    JournalIndex& operator=(JournalIndex&&) noexcept;

    const JournalFile& File() const { return file_; }

    // The numbers (from 0, in the order written) of the entries to undo, newest first: a file
    // that the journal names more than once at its newest entry alone.
    std::vector<std::uint32_t> NewestFirst() const;

    // The entry `number` read again from the file. Raises Exception "cannot read the undo
    // journal: <why>" when it cannot be read, or no longer holds that entry. Meant to be called
    // in the order of NewestFirst: it reads the file backwards a block at a time, and reads a
    // block again for an entry taken out of that order. One call at a time.
    JournalEntry Entry(std::uint32_t number);

    // Lets go of the file, so that it may be replaced.
    void Close();

    // Marks the journal undone at `time` by the undo whose journal is `by`, as MarkUndone does:
    // the file is replaced all at once with its whole lines and the mark, copied a piece at a
    // time. False when it cannot be replaced.
    bool MarkUndone(const OwnFolder& folder, const AnsiString& time, const AnsiString& by) const;

private:
    // Where an entry's line lies in the file.
    struct Place {
        std::uint64_t offset;
        std::uint32_t length;
    };

    void Scan(bool entries);
    void Take(std::string_view line, std::uint64_t offset, int number, bool entries,
              std::vector<std::pair<std::size_t, std::uint32_t>>& hashes);
    void Deduplicate(std::vector<std::pair<std::size_t, std::uint32_t>>& hashes);
    AnsiString LineAt(const Place& place);

    JournalFile file_;
    std::unique_ptr<FileReader> reader_;
    std::uint64_t wholeSize_ = 0;   // the bytes up to the end of the last whole line
    std::vector<Place> places_;     // of each entry, in the order written
    std::vector<bool> superseded_;  // an entry whose file a later entry names again
    AnsiString block_;              // the last block read by Entry
    std::uint64_t blockStart_ = 0;
};

}  // namespace tarnwick
