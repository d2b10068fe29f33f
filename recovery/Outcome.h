#pragma once

#include <array>
#include <cstddef>

namespace tarnwick {

// What a recovery pass found and did in one game folder. Each kind is one way the folder's
// lines in the activity log can read.
enum class Outcome {
    Ok,               // the Exec path names a file
    Changed,          // the path was stale and has been rewritten to the folder's archive
    WouldChange,      // dry run: the path is stale and would be rewritten
    WouldFail,        // dry run: it would be rewritten, but the file or its folder is not writable
    NoDesktopEntry,   // the folder holds no desktop entry file of its name
    FolderNotInExec,  // no path of the folder stands in the Exec value
    NotRecognised,    // a path starts there, but where it ends cannot be told safely
    NoArchive,        // the path is stale and no file of the folder matches the mask
    UnsafeName,       // the path is stale and the archive's name cannot be written safely
    WriteFailed,      // the path is stale and the rewritten file could not be saved
    LeadsOutside,   // the launcher, its folder or its archive leads out of the storage: left alone
    ChangedDuring,  // the launcher changed between its read and its rewrite: left as it is
    NameNotExact,  // the folder's name, or of an archive that it would take, cannot be held exactly
    PassedOver,    // the folder is no game folder by its attributes (hidden on Windows)
    TooLarge,      // the desktop entry file is larger than any launcher, and was not read
    ReadFailed,    // the desktop entry file is there but could not be read: error says why
};

inline constexpr std::size_t kOutcomeCount = 16;

// Every kind, in the order above.
inline constexpr std::array<Outcome, kOutcomeCount> kOutcomes = {Outcome::Ok,
                                                                 Outcome::Changed,
                                                                 Outcome::WouldChange,
                                                                 Outcome::WouldFail,
                                                                 Outcome::NoDesktopEntry,
                                                                 Outcome::FolderNotInExec,
                                                                 Outcome::NotRecognised,
                                                                 Outcome::NoArchive,
                                                                 Outcome::UnsafeName,
                                                                 Outcome::WriteFailed,
                                                                 Outcome::LeadsOutside,
                                                                 Outcome::ChangedDuring,
                                                                 Outcome::NameNotExact,
                                                                 Outcome::PassedOver,
                                                                 Outcome::TooLarge,
                                                                 Outcome::ReadFailed};

// The kind's name in reports meant for programs: "ok", "changed", "would_change", ...
const char* OutcomeName(Outcome outcome);

// Counts of each kind, indexed by the kind's number.
using OutcomeCounts = std::array<int, kOutcomeCount>;

}  // namespace tarnwick
