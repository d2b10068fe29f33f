#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "base/AnsiString.h"
#include "platform/StorageLock.h"
#include "platform/StorageRoot.h"
#include "text/Exception.h"

namespace tarnwick {

// Raised when another run is writing the storage: the message names it ("another run is writing
// this storage: tarnwick-cli, pid 4242 on host nas-client, since 10:41").
class EStorageBusy : public Exception {
public:
    using Exception::Exception;
};

// How a writing run takes the storage's lock.
struct WriterLockSettings {
    AnsiString program = "tarnwick";  // the name that another run is told
    // Seconds to wait for another run to end: 0 refuses at once, a negative number waits as
    // long as it takes.
    double waitSeconds = 0;
    // Asked while waiting: when true, the wait ends as if the time were up.
    const std::atomic<bool>* stopRequested = nullptr;
    // Told once, with the holder's text, when the run waits.
    std::function<void(const AnsiString& holder)> waiting;
};

// The one writer of a storage: the exclusive lock on .tarnwick/lock, held by every run that
// writes (a pass, an undo) from before its first read to after its last write. The lock's file
// names the holder: program, process, host and start time.
class WriterLock {
public:
    // Takes the lock of `root`. Raises EStorageBusy when another run holds it (after waiting as
    // `settings` say), and Exception "cannot lock the games storage: <reason>" when it cannot be
    // made or locked, such as on a read-only share, or when .tarnwick or the lock is a link or
    // anything but a plain folder and file.
    WriterLock(const StorageRoot& root, const WriterLockSettings& settings);
    // Lets go of the lock, and leaves it telling that this run ended.
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Whether the run that held the lock before this one did not end: it was killed, or its
    // machine went down, and may have left files staged.
    bool LastRunUnfinished() const { return lastRunUnfinished_; }

private:
    std::unique_ptr<StorageLock> lock_;
    bool lastRunUnfinished_ = false;
};

// The sentence that tells of the holder whose lock text is `holder`: "another run is writing
// this storage: tarnwick-cli, pid 4242 on host nas-client, since 10:41" (the start in local
// time), or without the holder where the text does not name one.
AnsiString StorageBusyMessage(const AnsiString& holder);

// The lock text of this process, as program `program`, started at `start` (seconds since
// 1970).
AnsiString LockHolderText(const AnsiString& program, long long start);

}  // namespace tarnwick
