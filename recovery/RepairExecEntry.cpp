#include "recovery/RepairExecEntry.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "recovery/ExecToken.h"
#include "recovery/IniFile.h"
#include "recovery/KeyFileText.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

constexpr std::string_view kEntryGroup = "Desktop Entry";
constexpr std::string_view kActionGroup = "Desktop Action ";
constexpr std::string_view kKey = "Exec";

// Name of the first file of the game folder that matches the mask; folders that match it too,
// such as "." for the mask "*", are passed over, and so are links that lead out of the storage.
// A matching name that cannot be held exactly goes to `inexact` (shown with escapes): which
// archive comes first cannot be told.
std::optional<AnsiString> FindGameArchive(const AnsiString& folder, const RecoveryContext& context,
                                          const StorageRoot& root, AnsiString& inexact) {
    TSearchRec search;
    std::optional<AnsiString> archive;
    for (int result =
             FindFirst(context.RootPath + folder + PathDelim + context.FileMask, faAnyFile, search);
         result == 0; result = FindNext(search)) {
        if ((search.Attr & faDirectory) == 0 &&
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

// A file's bytes as read; larger files are no launcher, and are not read.
constexpr std::size_t kReadLimit = static_cast<std::size_t>(-1) - 1;

}  // namespace

FolderOutcome InspectExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                               const RecoveryContext& context) {
    FolderOutcome outcome;
    outcome.folder = folder;
    outcome.desktopEntry = desktopEntry;

    std::optional<StorageRoot> local;
    const StorageRoot& root = RootOf(context, local);
    // The file is looked up and read in one go beneath the storage: a look-up is what a pass
    // costs most. A file that cannot be read counts as one without an Exec value.
    AnsiString content;
    switch (root.Read(desktopEntry, content, &outcome.identityBefore, kReadLimit)) {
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
    const KeyFileText layout(content);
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

    // The token search tests the paths that a quoted run may name, and the check below tests the
    // one it chose again: each path is looked up once, since a look-up is what a pass costs most.
    std::vector<std::pair<AnsiString, Reach>> looked;
    const auto reach = [&](const AnsiString& path) {
        for (const auto& [known, found] : looked) {
            if (known == path) {
                return found;
            }
        }
        return looked.emplace_back(path, root.Examine(path)).second;
    };
    const auto exists = [&](const AnsiString& path) { return reach(path) == Reach::File; };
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
    for (const KeyLine& line : execLines) {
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
            const AnsiString action(group.substr(kActionGroup.size()));
            if (std::find(outcome.actionsChanged.begin(), outcome.actionsChanged.end(), action) ==
                outcome.actionsChanged.end()) {
                outcome.actionsChanged.push_back(action);
            }
        }
        outcome.changes.push_back(
            ValueChange{AnsiString(group), AnsiString(kKey), value, newValue});
        edits.push_back(ValueEdit{line, std::move(newValue)});
    }
    outcome.contentAfter = ReplaceValues(content, std::move(edits));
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
