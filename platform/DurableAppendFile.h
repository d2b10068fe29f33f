#pragma once

#include <cstddef>
#include <memory>

#include "base/AnsiString.h"
#include "base/Result.h"

namespace tarnwick {

// A file that only grows, each piece on disk before Append returns, so that what a crash leaves
// is every piece appended so far and at most the beginning of the one in hand.
class DurableAppendFile {
public:
    // Creates the file `path`, which must not exist yet, and makes its name durable too. Gives
    // nullptr when something has that name already (`exists` set) or the file cannot be made
    // (`reason` says why, in the system's words).
    static std::unique_ptr<DurableAppendFile> CreateNew(const AnsiString& path, bool& exists,
                                                        AnsiString& reason);
    ~DurableAppendFile();
    DurableAppendFile(const DurableAppendFile&) = delete;
    DurableAppendFile& operator=(const DurableAppendFile&) = delete;

    // Writes `bytes` at the end of the file and flushes them to disk. Where that fails, the file
    // is cut back to what it held before, where the system lets it, and every later Append fails
    // too, unless the disk was full (DiskFull) and the file could be cut back: a later Append may
    // then find room.
    Status Append(const AnsiString& bytes);
    // Takes the last `bytes` bytes appended off the end of the file again, on disk before it
    // returns. Gives false when it cannot; those bytes may then still be there, and every later
    // Append fails.
    bool CutBack(std::size_t bytes);

    struct Handle;

private:
    friend class OwnFolder;
    explicit DurableAppendFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace tarnwick
