#pragma once

#include <memory>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"

namespace tarnwick {

// An exclusive lock on one file of the tool's own folder, held from TryTake until it is
// destroyed, also against other machines where the share passes locks on (local disks, NFSv4,
// SMB): on Linux flock(2), on Windows LockFileEx on a byte beyond the file's text, so that
// the text stays readable to others.
class StorageLock {
public:
    enum class State {
        Held,    // this process holds it now
        Busy,    // another process holds it
        Failed,  // it cannot be made or locked
    };

    // Opens the plain file `name` in `folder` (making it when missing) and locks it without
    // waiting. Gives the lock when taken, with `text` what the file held (empty unless the run
    // before did not let go of it by its end); else nothing, with `state` saying why and `text`
    // what the holder wrote into the file (Busy) or the system's reason (Failed). A link, or
    // anything but a plain file with one name, is refused and never written.
    static std::unique_ptr<StorageLock> TryTake(const OwnFolder& folder, const AnsiString& name,
                                                State& state, AnsiString& text);
    // Empties the file and lets the lock go.
    ~StorageLock();
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;

    // Writes `holder` as the whole text of the file, for another run that finds it busy.
    void Describe(const AnsiString& holder);

    struct Handle;

private:
    explicit StorageLock(std::unique_ptr<Handle> handle);
    // TryTake in `folder`, which is open, as the platform takes the lock; `state` is Failed and
    // `text` empty on the way in.
    static std::unique_ptr<StorageLock> TakeIn(const OwnFolder& folder, const AnsiString& name,
                                               State& state, AnsiString& text);
    std::unique_ptr<Handle> handle_;
};

// The name of this machine on the network; empty when it cannot tell.
AnsiString HostName();

// The number of this process.
unsigned long ProcessId();

}  // namespace tarnwick
