#pragma once

namespace tarnwick {

// Gives the calling thread a table of open files of its own, a copy of the process's: the files
// it opens from then on are neither seen by nor usable from the other threads, and theirs not by
// it; those open before stay open in both, and the last of the copies to close one closes it.
// Opening and closing files then no longer waits for the other threads, which on Linux all take
// one lock of the process's table for it. True when done; false where the system has no such
// table (Windows) or refused, and the thread goes on sharing the process's.
bool KeepOwnFileTable();

}  // namespace tarnwick
