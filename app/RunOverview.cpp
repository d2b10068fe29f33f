/*
 * Turns the outcomes of a pass or an undo into the overview's kinds, words and entries. Both
 * OverviewKindOf overloads reduce an outcome to a kind; the counts per kind then become the
 * entries, and the tags per line tell which log lines belong to a chosen entry. The numbers of the
 * kinds tie these together, as index into the counts and as tag of a line.
 */
#include "app/RunOverview.h"

namespace tarnwick {

OverviewKind OverviewKindOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return OverviewKind::Ok;
        case Outcome::Changed:
        case Outcome::WouldChange:
            return OverviewKind::Changed;
        case Outcome::WouldFail:
        case Outcome::WriteFailed:
            return OverviewKind::WriteFailed;
        case Outcome::NoDesktopEntry:
            return OverviewKind::NoDesktopEntry;
        case Outcome::FolderNotInExec:
            return OverviewKind::NoPathInExec;
        case Outcome::NotRecognised:
            return OverviewKind::NotRecognised;
        case Outcome::NoArchive:
            return OverviewKind::NoArchive;
        case Outcome::UnsafeName:
            return OverviewKind::UnsafeName;
        case Outcome::ReadFailed:
            return OverviewKind::ReadFailed;
        // These five share one kind, so the overview cannot tell them apart.
        case Outcome::LeadsOutside:
        case Outcome::ChangedDuring:
        case Outcome::NameNotExact:
        case Outcome::PassedOver:
        case Outcome::TooLarge:
            return OverviewKind::LeftAlone;
    }
    // The switch has no default, so a compiler that warns of unhandled enumerators names an
    // outcome added later; until it gets a case, it counts as left alone.
    return OverviewKind::LeftAlone;
}

OverviewKind OverviewKindOf(UndoOutcome outcome) {
    switch (outcome) {
        case UndoOutcome::Restored:
        case UndoOutcome::WouldRestore:
            return OverviewKind::Restored;
        case UndoOutcome::AlreadyRestored:
            return OverviewKind::AlreadyRestored;
        case UndoOutcome::ChangedSince:
            return OverviewKind::ChangedSince;
        case UndoOutcome::NoLongerExists:
            return OverviewKind::NoLongerExists;
        case UndoOutcome::CannotRead:
            return OverviewKind::CannotRead;
        case UndoOutcome::LeavesStorage:
            return OverviewKind::LeavesStorage;
        case UndoOutcome::NotExact:
            return OverviewKind::NotExact;
    }
    return OverviewKind::NotExact;
}

// Three kinds read differently in a dry run: Changed, WriteFailed and Restored. The others state
// what was found, which is the same whether or not files are written.
const char* OverviewLabel(OverviewKind kind, bool dryRun) {
    switch (kind) {
        case OverviewKind::Changed:
            return dryRun ? "would change" : "changed";
        case OverviewKind::Ok:
            return "OK";
        case OverviewKind::NoArchive:
            return "archive not found";
        case OverviewKind::NotRecognised:
            return "not recognised";
        case OverviewKind::NoPathInExec:
            return "no path in Exec";
        case OverviewKind::NoDesktopEntry:
            return "desktop entry not found";
        case OverviewKind::UnsafeName:
            return "cannot be written safely";
        case OverviewKind::WriteFailed:
            return dryRun ? "would fail" : "could not be written";
        case OverviewKind::ReadFailed:
            return "could not be read";
        case OverviewKind::LeftAlone:
            return "left alone";
        case OverviewKind::Restored:
            return dryRun ? "would be restored" : "restored";
        case OverviewKind::AlreadyRestored:
            return "already as before";
        case OverviewKind::ChangedSince:
            return "changed since";
        case OverviewKind::NoLongerExists:
            return "no longer exists";
        case OverviewKind::CannotRead:
            return "cannot be read";
        case OverviewKind::LeavesStorage:
            return "leaves the storage";
        case OverviewKind::NotExact:
            return "cannot be put back exactly";
    }
    return "";
}

std::vector<OverviewEntry> OverviewEntries(const OverviewCounts& counts, bool dryRun) {
    std::vector<OverviewEntry> entries;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] <= 0) {
            continue;
        }
        // The index is the kind's number, so the array must be filled in the enum's order: a 37 at
        // index 2 is NoArchive and gives the text "37 archive not found".
        const auto kind = static_cast<OverviewKind>(i);
        std::string label = OverviewLabel(kind, dryRun);
        // The comparison relies on the enum's order: the kinds before Restored (0 to 9) count
        // folders, those from Restored on (10 to 16) count files. A new kind must go in on its own
        // side.
        std::string tip =
            (kind >= OverviewKind::Restored ? "Show only the lines of the files with: "
                                            : "Show only the lines of the folders with: ") +
            label;
        entries.push_back(
            {kind, counts[i], std::to_string(counts[i]) + ' ' + label, label, std::move(tip)});
    }
    return entries;
}

// Tags {0, 255, 2, 0} asked for Changed, which is 0, give the lines {0, 3}. A line tagged
// kNoOverviewKind (255) matches no kind, as these end at 16.
std::vector<int> LinesOfKind(const std::vector<std::uint8_t>& kinds, OverviewKind kind) {
    const auto tag = static_cast<std::uint8_t>(kind);
    std::vector<int> lines;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == tag) {
            lines.push_back(static_cast<int>(i));
        }
    }
    return lines;
}

}  // namespace tarnwick
