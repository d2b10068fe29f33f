#include "recovery/RepairExecEntry.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "platform/DirectorySearch.h"
#include "platform/ProcessMemory.h"
#include "recovery/ExecToken.h"
#include "recovery/IniFile.h"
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
// remembered paths fit in kRememberedPathBytes, since a look-up is what a pass costs most. A
// launcher names one or two paths: the first few are kept in a short list, which costs less to
// make and search than a table, and the others in the table.
class PathLookups {
public:
    PathLookups(const RecoveryContext& context, const StorageRoot& root)
        : context_(context), root_(root) {}

    // What `path` leads to beneath the storage.
    Reach Find(const AnsiString& path) {
        CheckStop(context_);
        for (std::size_t i = 0; i < few_; ++i) {
            if (first_[i].first == path) {
                return first_[i].second;
            }
        }
        if (const auto known = looked_.find(path); known != looked_.end()) {
            return known->second;
        }
        const Reach found = root_.Examine(path);
        if (bytes_ + path.size() <= kRememberedPathBytes) {
            bytes_ += path.size();
            if (few_ < first_.size()) {
                first_[few_++] = {path, found};
            } else {
                looked_.emplace(path, found);
            }
        }
        return found;
    }
    bool Exists(const AnsiString& path) { return Find(path) == Reach::File; }

private:
    const RecoveryContext& context_;
    const StorageRoot& root_;
    std::array<std::pair<AnsiString, Reach>, 4> first_;
    std::size_t few_ = 0;
    std::unordered_map<AnsiString, Reach> looked_;
    std::size_t bytes_ = 0;
};

// The launcher of `folder`, looked up and read in one go beneath the storage: a look-up is what a
// pass costs most. A folder named like "Dr. Mario" has its launcher named after its whole name
// where the file that the rule names (its last extension dropped: "Dr.desktop") is not there;
// the outcome names the file taken.
std::unique_ptr<TIniFile> OpenLauncher(const AnsiString& folder, const AnsiString& desktopEntry,
                                       const RecoveryContext& context, FolderOutcome& outcome) {
    const auto open = [&](const AnsiString& relative) {
        return std::make_unique<TIniFile>(*context.Root, relative, context.DesktopEntryLimit);
    };
    std::unique_ptr<TIniFile> file = open(desktopEntry);
    if (file->ReadState() != StorageRoot::ReadResult::Missing) {
        return file;
    }
    if (const AnsiString byFullName = folder + PathDelim + folder + ".desktop";
        byFullName != desktopEntry) {
        if (std::unique_ptr<TIniFile> second = open(byFullName);
            second->ReadState() != StorageRoot::ReadResult::Missing) {
            outcome.desktopEntry = byFullName;
            outcome.desktopEntryByFullName = true;
            return second;
        }
    }
    return file;
}

// Whether the launcher was read whole; where it was not, its outcome says why. A file that is
// there but cannot be read is told as such, never taken for one without an Exec value.
bool WasRead(const TIniFile& file, FolderOutcome& outcome) {
    switch (file.ReadState()) {
        case StorageRoot::ReadResult::Failed:
            outcome.kind = Outcome::ReadFailed;
            outcome.error = file.ReadCause();
            return false;
        case StorageRoot::ReadResult::TooLarge:
            outcome.kind = Outcome::TooLarge;
            return false;
        case StorageRoot::ReadResult::Missing:
        case StorageRoot::ReadResult::NotFile:
            outcome.kind = Outcome::NoDesktopEntry;
            return false;
        case StorageRoot::ReadResult::Outside:
            outcome.kind = Outcome::LeadsOutside;
            return false;
        default:
            return true;
    }
}

// After a large launcher, what its reading took goes back to the system before the next one is
// read, whichever thread freed it.
class LargeLauncherTurn {
public:
    explicit LargeLauncherTurn(const TIniFile& file) {
        if (file.Text().size() > kLargeLauncher) {
            lock_.lock();
        }
    }
    ~LargeLauncherTurn() {
        if (lock_.owns_lock()) {
            ReturnFreedMemoryToTheSystem();
        }
    }
    LargeLauncherTurn(const LargeLauncherTurn&) = delete;
    LargeLauncherTurn& operator=(const LargeLauncherTurn&) = delete;

private:
    std::unique_lock<std::mutex> lock_{largeLaunchers, std::defer_lock};
};

// Where the stale path `stale` leads: whether the outcome is settled by it (Ok: it names a
// file; LeadsOutside), or an archive of the folder is to be found.
bool SettledByPath(Reach reach, FolderOutcome& outcome) {
    switch (reach) {
        case Reach::File:
            outcome.kind = Outcome::Ok;
            return true;
        case Reach::Outside:
            // Whatever it names out there, it is no business of a pass over this storage.
            outcome.kind = Outcome::LeadsOutside;
            return true;
        default:
            return false;
    }
}

// Plans, in `file`, the archive `archive` in place of the stale path `stale` in every Exec line
// of the entry and action groups that names that path, so that no part of the launcher is left
// behind. Where one of them cannot take the archive's name safely, none does: the outcome is
// UnsafeName, and false comes back.
bool PlanExecLines(TIniFile& file, const AnsiString& folder, const AnsiString& archive,
                   const AnsiString& stale, const RecoveryContext& context,
                   const std::function<bool(const AnsiString&)>& exists, FolderOutcome& outcome) {
    std::unordered_set<std::string_view> actionsSeen;
    for (const IniValue& line : file.ReadValues(kKey)) {
        CheckStop(context);
        if (line.group != kEntryGroup && !line.group.starts_with(kActionGroup)) {
            continue;
        }
        const ExecTokenSearch found = FindExecToken(line.value, folder, context.FileMask, exists);
        if (found.outcome != TokenSearch::Found || found.token.path != stale) {
            continue;
        }
        const std::optional<AnsiString> newToken = EncodeExecToken(folder, archive, found.token);
        if (!newToken) {
            outcome.kind = Outcome::UnsafeName;
            outcome.changes.clear();
            outcome.actionsChanged.clear();
            return false;
        }
        AnsiString newValue = line.value;
        newValue.replace(found.token.start, found.token.length, *newToken);
        if (line.group == kEntryGroup) {
            outcome.execAfter = newValue;
        } else if (const std::string_view action = line.group.substr(kActionGroup.size());
                   actionsSeen.insert(action).second) {
            outcome.actionsChanged.emplace_back(action);
        }
        outcome.changes.push_back(
            ValueChange{AnsiString(line.group), AnsiString(kKey), line.value, newValue});
        file.WriteString(line, newValue);
    }
    return true;
}

// What the rewrite planned in `file` makes of the outcome; `entry` takes the file where it is a
// rewrite to be saved.
void SettlePlan(std::unique_ptr<TIniFile> file, const RecoveryContext& context,
                InspectedEntry& entry) {
    FolderOutcome& outcome = entry.outcome;
    if (!file->Modified()) {
        // The path names the very archive that the rewrite would take, which the listing
        // shows but its look-up did not find (a share that fails it, one made meanwhile):
        // writing the same bytes again is no change, and no journal holds it.
        outcome.kind = Outcome::Ok;
        outcome.newPath.clear();
        outcome.execAfter.clear();
        outcome.changes.clear();
        outcome.actionsChanged.clear();
        return;
    }
    outcome.contentBefore = file->Text();
    outcome.contentAfter = file->PlannedText();
    if (context.Mode == RecoveryMode::Repair) {
        outcome.kind = Outcome::Changed;
        entry.file = std::move(file);
        return;
    }
    const Status replace = file->Root().CanReplace(outcome.desktopEntry);
    outcome.kind = replace.ok() ? Outcome::WouldChange : Outcome::WouldFail;
    outcome.error = replace.cause();
}

// The archive that the stale path of the launcher is to name, in the outcome's newPath; false,
// with the outcome said, where none can be taken.
bool FindArchive(const AnsiString& folder, const RecoveryContext& context, FolderOutcome& outcome,
                 AnsiString& archive) {
    AnsiString inexact;
    const std::optional<AnsiString> found =
        FindGameArchive(folder, context, *context.Root, inexact);
    if (!inexact.empty()) {
        outcome.kind = Outcome::NameNotExact;
        outcome.newPath = folder + PathDelim + inexact;
        return false;
    }
    if (!found) {
        outcome.kind = Outcome::NoArchive;
        return false;
    }
    archive = *found;
    outcome.newPath = folder + PathDelim + archive;
    return true;
}

}  // namespace

InspectedEntry InspectExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                                const RecoveryContext& context) {
    InspectedEntry entry;
    FolderOutcome& outcome = entry.outcome;
    outcome.folder = folder;
    outcome.desktopEntry = desktopEntry;
    std::unique_ptr<TIniFile> file = OpenLauncher(folder, desktopEntry, context, outcome);
    if (!WasRead(*file, outcome)) {
        return entry;
    }
    outcome.identityBefore = file->Identity();
    const LargeLauncherTurn oneLargeAtATime(*file);
    CheckStop(context);
    outcome.execBefore = file->ReadString(AnsiString(kEntryGroup), AnsiString(kKey), "");
    CheckStop(context);

    // The token search tests the paths that a quoted run may name, the check below tests the one
    // it chose again, and every Exec line of the launcher is searched the same way.
    PathLookups lookups(context, *context.Root);
    const auto exists = [&](const AnsiString& path) { return lookups.Exists(path); };
    const ExecTokenSearch search =
        FindExecToken(outcome.execBefore, folder, context.FileMask, exists);
    if (search.outcome == TokenSearch::NotFound) {
        outcome.kind = Outcome::FolderNotInExec;
        return entry;
    }
    if (search.outcome == TokenSearch::NotRecognised) {
        outcome.kind = Outcome::NotRecognised;
        return entry;
    }
    outcome.path = ReplaceDelimiters(search.token.path, PathDelim);
    AnsiString archive;
    if (SettledByPath(lookups.Find(outcome.path), outcome) ||
        !FindArchive(folder, context, outcome, archive) ||
        !PlanExecLines(*file, folder, archive, search.token.path, context, exists, outcome)) {
        return entry;
    }
    CheckStop(context);
    SettlePlan(std::move(file), context, entry);
    return entry;
}

namespace {

// What a failed write makes of the rewrite `outcome`.
void Failed(FolderOutcome& outcome, const Status& written, const RecoveryContext& context) {
    if (written.Is(FailureKind::LeadsOutside)) {
        outcome.kind = Outcome::LeadsOutside;
    } else if (written.Is(FailureKind::ChangedMeanwhile)) {
        outcome.kind = Outcome::ChangedDuring;
    } else {
        outcome.kind = Outcome::WriteFailed;
        outcome.error =
            WriteFailureMessage(context.RootPath + outcome.desktopEntry, written.cause());
    }
}

}  // namespace

void CommitRewrite(InspectedEntry& entry, const RecoveryContext& context, FolderFlushes* flushes) {
    if (const Status written = entry.file->UpdateFile(flushes); !written.ok()) {
        Failed(entry.outcome, written, context);
    }
}

void CommitStagedRewrite(InspectedEntry& entry, const RecoveryContext& context,
                         FolderFlushes& flushes) {
    if (const Status written = entry.file->Commit(&flushes); !written.ok()) {
        Failed(entry.outcome, written, context);
    }
}

FolderOutcome RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                              const RecoveryContext& context) {
    InspectedEntry entry = InspectExecEntry(folder, desktopEntry, context);
    if (entry.outcome.kind == Outcome::Changed) {
        CommitRewrite(entry, context);
    }
    return std::move(entry.outcome);
}

}  // namespace tarnwick
