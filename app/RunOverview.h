#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/Outcome.h"
#include "recovery/UndoSink.h"

namespace tarnwick {

// A kind of result as the window's overview counts it: one entry for each, in this order, which
// is the order the overview shows them in. A pass's kinds come first, an undo's after them; a
// run has only the kinds of its own sort.
enum class OverviewKind : std::uint8_t {
    Changed,        // rewritten, or in a check that would be
    Ok,             // the path names a file
    NoArchive,      // no archive matches the mask
    NotRecognised,  // where the path ends cannot be told safely
    NoPathInExec,   // no path of the folder stands in the Exec value
    NoDesktopEntry,
    UnsafeName,   // the archive's name cannot be written safely
    WriteFailed,  // the file could not be written, or in a check would fail
    ReadFailed,   // the desktop entry file is there but could not be read
    LeftAlone,    // leads out of the storage, changed meanwhile, name not exact, hidden, too large
    Restored,     // undo: restored, or in a dry run would be
    AlreadyRestored,
    ChangedSince,
    NoLongerExists,
    CannotRead,
    LeavesStorage,
    NotExact,
};

inline constexpr std::size_t kOverviewKindCount = 17;

// The tag of a log line that belongs to no folder or file: a greeting, a run's start or summary.
inline constexpr std::uint8_t kNoOverviewKind = 0xFF;

// The overview kind of a pass's folder outcome, and of an undo's file outcome.
OverviewKind OverviewKindOf(Outcome outcome);
OverviewKind OverviewKindOf(UndoOutcome outcome);

// How many folders or files of each kind, indexed by the kind's number.
using OverviewCounts = std::array<int, kOverviewKindCount>;

// One entry of the overview line, of a kind that occurred.
struct OverviewEntry {
    OverviewKind kind;
    int count;
    std::string text;   // the count and the kind: "37 archive not found", "1 would change"
    std::string label;  // the kind alone: "archive not found"
    // What choosing the entry does, as its tooltip says: "Show only the lines of the folders
    // with: archive not found" (of the files, for an undo's kinds).
    std::string tip;
};

// The kind's words, as its entry shows them after the count; `dryRun` for a check, or an undo's
// dry run, where a change and a failed write are what would be.
const char* OverviewLabel(OverviewKind kind, bool dryRun);

// The entries of the kinds that occurred (a count above 0), in the kinds' order.
std::vector<OverviewEntry> OverviewEntries(const OverviewCounts& counts, bool dryRun);

// The caption of the entry that shows the whole log again, and its tooltip.
inline constexpr const char* kOverviewAll = "All";
inline constexpr const char* kOverviewAllTip = "Show every line of the log";

// The lines, by their number in the log, whose tag in `kinds` (one per line) is `kind`, in order.
std::vector<int> LinesOfKind(const std::vector<std::uint8_t>& kinds, OverviewKind kind);

}  // namespace tarnwick
