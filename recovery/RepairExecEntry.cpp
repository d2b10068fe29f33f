#include "recovery/RepairExecEntry.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/ProcessMemory.h"
#include "recovery/ExecToken.h"
#include "recovery/IniFile.h"
#include "recovery/KeyFileText.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

constexpr std::string_view kEntryGroup = "Desktop Entry";
constexpr std::string_view kActionGroup = "Desktop Action ";
constexpr std::string_view kKey = "Exec";

// Name of the first regular file of the game folder (or link inside the storage to one) that
// matches the mask. Folders that match it too, such as "." for the mask "*", are passed over, and
// so are FIFOs, sockets and devices, which are never opened, and links that lead out of the
// storage. A matching name that cannot be held exactly goes to `inexact` (shown with escapes):
// which archive comes first cannot be told.
std::optional<AnsiString> FindGameArchive(const AnsiString& folder, const RecoveryContext& context,
                                          const StorageRoot& root, AnsiString& inexact) {
    TSearchRec search;
    std::optional<AnsiString> archive;
    for (int result =
             FindFirst(context.RootPath + folder + PathDelim + context.FileMask, faAnyFile, search);
         result == 0; result = FindNext(search)) {
        if ((search.Attr & (faDirectory | faSpecial)) == 0 &&
            root.Examine(folder + PathDelim + search.Name) != Reach::Outside) {
            archive = search.Name;
            break;
        }
    }
    if (!search.Inexact.empty()) {
        inexact = search.Inexact.front();
    }
    FindClose(search);
    return archive;
}

AnsiString ValueOf(const AnsiString& content, const KeyLine& line) {
    return content.substr(line.valueBegin, line.valueEnd - line.valueBegin);
}

// The storage that `context` names: its own where it has one, else `local`, opened here.
const StorageRoot& RootOf(const RecoveryContext& context, std::optional<StorageRoot>& local) {
    if (context.Root != nullptr) {
        return *context.Root;
    }
    return local.emplace(context.RootPath);
}

// Raises EPassStopped once a stop is asked for.
void CheckStop(const RecoveryContext& context) {
    if (context.StopRequested != nullptr &&
        context.StopRequested->load(std::memory_order_relaxed)) {
        throw EPassStopped();
    }
}

// A launcher larger than this is far larger than any real one. Reading its Exec values takes
// some tens of bytes of memory for each byte of a value, so such launchers are checked one at a
// time, however many folders are read at once: the memory of a pass stays a small multiple of
// the largest file it reads.
constexpr std::size_t kLargeLauncher = 64 * 1024;
std::mutex largeLaunchers;

// Bytes of paths whose look-up is remembered for one launcher: far more than the paths of any
// real launcher, and a bound on the memory of one made to hold a great many.
constexpr std::size_t kRememberedPathBytes = 4 * 1024 * 1024;

// Whether storage-relative paths name a regular file, each looked up once as long as the
// remembered paths fit in kRememberedPathBytes, since a look-up is what a pass costs most.
class PathLookups {
public:
    PathLookups(const RecoveryContext& context, const StorageRoot& root)
        : context_(context), root_(root) {}

    // What `path` leads to beneath the storage.
    Reach Find(const AnsiString& path) {
        CheckStop(context_);
        if (const auto known = looked_.find(path); known != looked_.end()) {
            return known->second;
        }
        const Reach found = root_.Examine(path);
        if (bytes_ + path.size() <= kRememberedPathBytes) {
            bytes_ += path.size();
            looked_.emplace(path, found);
        }
        return found;
    }
    bool Exists(const AnsiString& path) { return Find(path) == Reach::File; }

private:
    const RecoveryContext& context_;
    const StorageRoot& root_;
    std::unordered_map<AnsiString, Reach> looked_;
    std::size_t bytes_ = 0;
};

}  // namespace

FolderOutcome InspectExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                               const RecoveryContext& context) {
    FolderOutcome outcome;
    outcome.folder = folder;
    outcome.desktopEntry = desktopEntry;

    std::optional<StorageRoot> local;
    const StorageRoot& root = RootOf(context, local);
    // The file is looked up and read in one go beneath the storage: a look-up is what a pass
    // costs most. A file that is there but cannot be read is told as such, never taken for one
    // without an Exec value.
    AnsiString content;
    StorageRoot::ReadResult read = root.Read(desktopEntry, content, &outcome.identityBefore,
                                             context.DesktopEntryLimit, &outcome.error);
    // A folder named like "Dr. Mario" has its launcher named after its whole name where the
    // file that the rule names (its last extension dropped: "Dr.desktop") is not there.
    const AnsiString byFullName = folder + PathDelim + folder + ".desktop";
    if (read == StorageRoot::ReadResult::Missing && byFullName != desktopEntry) {
        const StorageRoot::ReadResult second =
            root.Read(byFullName, content, &outcome.identityBefore, context.DesktopEntryLimit,
                      &outcome.error);
        if (second != StorageRoot::ReadResult::Missing) {
            read = second;
            outcome.desktopEntry = byFullName;
            outcome.desktopEntryByFullName = true;
        }
    }
    switch (read) {
        case StorageRoot::ReadResult::Failed:
            outcome.kind = Outcome::ReadFailed;
            return outcome;
        case StorageRoot::ReadResult::TooLarge:
            outcome.kind = Outcome::TooLarge;
            return outcome;
        case StorageRoot::ReadResult::Missing:
        case StorageRoot::ReadResult::NotFile:
            outcome.kind = Outcome::NoDesktopEntry;
            return outcome;
        case StorageRoot::ReadResult::Outside:
            outcome.kind = Outcome::LeadsOutside;
            return outcome;
        default:
            break;
    }
    // After a large launcher, what its reading took goes back to the system before the next
    // one is read, whichever thread freed it.
    struct LargeLauncherTurn {
        std::unique_lock<std::mutex> lock{largeLaunchers, std::defer_lock};
        ~LargeLauncherTurn() {
            if (lock.owns_lock()) {
                ReturnFreedMemoryToTheSystem();
            }
        }
    } oneLargeAtATime;
    if (content.size() > kLargeLauncher) {
        oneLargeAtATime.lock.lock();
    }
    CheckStop(context);
    const KeyFileText layout(content);
    CheckStop(context);
    std::vector<KeyLine> execLines;
    std::optional<KeyLine> launched;
    for (const KeyLine& line : layout.keys) {
        const std::string_view group = layout.groups[line.group];
        if (line.key != kKey || (group != kEntryGroup && !group.starts_with(kActionGroup))) {
            continue;
        }
        execLines.push_back(line);
        // Of repeated keys and groups the desktop takes the value that comes last.
        if (group == kEntryGroup) {
            launched = line;
        }
    }
    outcome.execBefore = launched ? ValueOf(content, *launched) : AnsiString();

    // The token search tests the paths that a quoted run may name, the check below tests the one
    // it chose again, and every Exec line of the launcher is searched the same way.
    PathLookups lookups(context, root);
    const auto reach = [&](const AnsiString& path) { return lookups.Find(path); };
    const auto exists = [&](const AnsiString& path) { return lookups.Exists(path); };
    const ExecTokenSearch search =
        FindExecToken(outcome.execBefore, folder, context.FileMask, exists);
    if (search.outcome == TokenSearch::NotFound) {
        outcome.kind = Outcome::FolderNotInExec;
        return outcome;
    }
    if (search.outcome == TokenSearch::NotRecognised) {
        outcome.kind = Outcome::NotRecognised;
        return outcome;
    }

    outcome.path = ReplaceDelimiters(search.token.path, PathDelim);
    switch (reach(outcome.path)) {
        case Reach::File:
            outcome.kind = Outcome::Ok;
            return outcome;
        case Reach::Outside:
            // Whatever it names out there, it is no business of a pass over this storage.
            outcome.kind = Outcome::LeadsOutside;
            return outcome;
        default:
            break;
    }

    AnsiString inexact;
    const std::optional<AnsiString> archive = FindGameArchive(folder, context, root, inexact);
    if (!inexact.empty()) {
        outcome.kind = Outcome::NameNotExact;
        outcome.newPath = folder + PathDelim + inexact;
        return outcome;
    }
    if (!archive) {
        outcome.kind = Outcome::NoArchive;
        return outcome;
    }
    outcome.newPath = folder + PathDelim + *archive;

    // Every Exec line that names the same stale path takes the new one in the same write, so
    // that no part of the launcher is left behind. Where one of them cannot take the archive's
    // name safely, none does.
    std::vector<ValueEdit> edits;
    std::unordered_set<std::string_view> actionsSeen;
    for (const KeyLine& line : execLines) {
        CheckStop(context);
        const AnsiString value = ValueOf(content, line);
        const ExecTokenSearch found = FindExecToken(value, folder, context.FileMask, exists);
        if (found.outcome != TokenSearch::Found || found.token.path != search.token.path) {
            continue;
        }
        const std::optional<AnsiString> newToken = EncodeExecToken(folder, *archive, found.token);
        if (!newToken) {
            outcome.kind = Outcome::UnsafeName;
            outcome.changes.clear();
            outcome.actionsChanged.clear();
            return outcome;
        }
        AnsiString newValue = value;
        newValue.replace(found.token.start, found.token.length, *newToken);
        const std::string_view group = layout.groups[line.group];
        if (group == kEntryGroup) {
            outcome.execAfter = newValue;
        } else {
            const std::string_view action = group.substr(kActionGroup.size());
            if (actionsSeen.insert(action).second) {
                outcome.actionsChanged.emplace_back(action);
            }
        }
        outcome.changes.push_back(
            ValueChange{AnsiString(group), AnsiString(kKey), value, newValue});
        edits.push_back(ValueEdit{line, std::move(newValue)});
    }
    CheckStop(context);
    outcome.contentAfter = ReplaceValues(content, std::move(edits));
    if (outcome.contentAfter == content) {
        // The path names the very archive that the rewrite would take, which the listing
        // shows but its look-up did not find (a share that fails it, one made meanwhile):
        // writing the same bytes again is no change, and no journal holds it.
        outcome.kind = Outcome::Ok;
        outcome.newPath.clear();
        outcome.execAfter.clear();
        outcome.changes.clear();
        outcome.actionsChanged.clear();
        outcome.contentAfter.clear();
        return outcome;
    }
    outcome.contentBefore = std::move(content);

    if (context.Mode == RecoveryMode::Repair) {
        outcome.kind = Outcome::Changed;
        return outcome;
    }
    outcome.error = root.ReplaceProblem(desktopEntry);
    outcome.kind = outcome.error.empty() ? Outcome::WouldChange : Outcome::WouldFail;
    return outcome;
}

namespace {

// What a failed write makes of the rewrite `outcome`.
void Failed(FolderOutcome& outcome, const FileWriteResult& written,
            const RecoveryContext& context) {
    if (written.outside) {
        outcome.kind = Outcome::LeadsOutside;
    } else if (written.changedMeanwhile) {
        outcome.kind = Outcome::ChangedDuring;
    } else {
        outcome.kind = Outcome::WriteFailed;
        outcome.error =
            WriteFailureMessage(context.RootPath + outcome.desktopEntry, written.problem);
    }
}

}  // namespace

void CommitRewrite(FolderOutcome& outcome, const RecoveryContext& context) {
    FileWriteResult written;
    StagedReplacement staged = StageRewrite(outcome, context, &written);
    if (!written) {
        Failed(outcome, written, context);
        return;
    }
    FolderFlushes flushes;
    // The last look at the file before its rename: an edit made since the read is kept.
    if (!staged.TargetHolds(outcome.contentBefore)) {
        staged.Discard();
        outcome.kind = Outcome::ChangedDuring;
        return;
    }
    CommitStagedRewrite(outcome, staged, context, flushes);
}

StagedReplacement StageRewrite(const FolderOutcome& outcome, const RecoveryContext& context,
                               FileWriteResult* result) {
    std::optional<StorageRoot> local;
    StagedReplacement staged;
    FileWriteResult written = staged.Stage(RootOf(context, local), outcome.desktopEntry,
                                           outcome.contentAfter, outcome.identityBefore);
    if (result != nullptr) {
        *result = std::move(written);
    }
    return staged;
}

void CommitStagedRewrite(FolderOutcome& outcome, StagedReplacement& staged,
                         const RecoveryContext& context, FolderFlushes& flushes) {
    if (const FileWriteResult written = staged.Commit(&flushes); !written) {
        Failed(outcome, written, context);
    }
}

FolderOutcome RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                              const RecoveryContext& context) {
    FolderOutcome outcome = InspectExecEntry(folder, desktopEntry, context);
    if (outcome.kind == Outcome::Changed) {
        CommitRewrite(outcome, context);
    }
    return outcome;
}

}  // namespace tarnwick
