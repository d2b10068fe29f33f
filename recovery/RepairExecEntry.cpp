#include "recovery/RepairExecEntry.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "recovery/ExecToken.h"
#include "recovery/IniFile.h"

namespace tarnwick {

namespace {

const AnsiString kGroup = "Desktop Entry";
const AnsiString kKey = "Exec";

// Name of the first file of the game folder that matches the mask; folders that match it too,
// such as "." for the mask "*", are passed over.
std::optional<AnsiString> FindGameArchive(const AnsiString& folder,
                                          const RecoveryContext& context) {
    TSearchRec search;
    std::optional<AnsiString> archive;
    for (int result =
             FindFirst(context.RootPath + folder + PathDelim + context.FileMask, faAnyFile, search);
         result == 0; result = FindNext(search)) {
        if ((search.Attr & faDirectory) == 0) {
            archive = search.Name;
            break;
        }
    }
    FindClose(search);
    return archive;
}

}  // namespace

bool RepairExecEntry(const AnsiString& folder, const AnsiString& desktopEntry,
                     const RecoveryContext& context) {
    TIniFile entry(context.RootPath + desktopEntry);
    AnsiString value = entry.ReadString(kGroup, kKey, "");

    // The token search tests the paths that a quoted run may name, and the check below tests the
    // one it chose again: each path is looked up once, since a look-up is what a pass costs most.
    std::vector<std::pair<AnsiString, bool>> looked;
    const auto exists = [&](const AnsiString& path) {
        for (const auto& [known, present] : looked) {
            if (known == path) {
                return present;
            }
        }
        return looked.emplace_back(path, FileExists(context.RootPath + path)).second;
    };
    const ExecTokenSearch search = FindExecToken(value, folder, context.FileMask, exists);
    if (search.outcome == TokenSearch::NotFound) {
        context.Log.Add(Format("  path entry in Exec value not found: \"%s\"", value));
        return false;
    }
    if (search.outcome == TokenSearch::NotRecognised) {
        context.Log.Add(Format("  path entry in Exec value not recognised: \"%s\"", value));
        return false;
    }

    const AnsiString path = ReplaceDelimiters(search.token.path, PathDelim);
    if (exists(path)) {
        context.Log.ExtendLast("OK");
        return false;
    }
    context.Log.Add(Format("Wrong path in Exec command: \"%s\"", path));

    const std::optional<AnsiString> archive = FindGameArchive(folder, context);
    if (!archive) {
        context.Log.Add("  game archive not found");
        return false;
    }
    const AnsiString newPath = folder + PathDelim + *archive;
    const std::optional<AnsiString> newToken = EncodeExecToken(folder, *archive, search.token);
    if (!newToken) {
        context.Log.Add(Format("  game archive name cannot be written safely: \"%s\"", newPath));
        return false;
    }
    if (context.Mode == RecoveryMode::DryRun) {
        context.Log.Add(Format("  would change to: \"%s\"", newPath));
        return true;
    }

    value.replace(search.token.start, search.token.length, *newToken);
    entry.WriteString(kGroup, kKey, value);
    entry.UpdateFile();
    context.Log.Add(Format("  changed to: \"%s\"", newPath));
    return true;
}

}  // namespace tarnwick
