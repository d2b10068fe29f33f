#pragma once

#include <atomic>
#include <cstddef>

#include "base/AnsiString.h"
#include "recovery/IniFile.h"
#include "recovery/RecoveryMode.h"
#include "recovery/WriterLock.h"

namespace tarnwick {

// Threads that a pass reads and writes ahead with, unless told otherwise.
inline constexpr int kDefaultJobs = 16;

// The settings of one recovery pass.
struct PassSettings {
    AnsiString RootPath;  // the games storage, ending in PathDelim
    AnsiString FileMask;  // wildcard that names a game archive
    RecoveryMode Mode = RecoveryMode::Repair;
    // A file that cannot be written is that folder's outcome, and the pass goes on.
    bool KeepGoing = false;
    // Each rewritten file's journal line is on disk before the file is replaced, in the
    // storage's undo journal (.tarnwick/journal/); false writes without one.
    bool KeepJournal = true;
    // Asked before each game folder and again and again during the work on one: when true, the
    // pass ends as Stopped, with the folder in hand left as it was unless it was being written.
    // May be set from another thread or a signal handler.
    const std::atomic<bool>* StopRequested = nullptr;
    // Folders that may be read, and their rewrites staged, at the same time. With 1 the pass
    // does one folder after the other on the calling thread alone; with more, what the sink is
    // told and what the files hold afterwards are the same.
    int Jobs = kDefaultJobs;
    // How a repair takes the storage's lock, which it holds for its whole run (a dry run takes
    // none); its stopRequested is StopRequested.
    WriterLockSettings Lock{};
    // A desktop entry file larger than this is not read; its folder's outcome is TooLarge.
    std::size_t DesktopEntryLimit = kDesktopEntryLimit;
};

}  // namespace tarnwick
