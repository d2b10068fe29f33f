#include "recovery/RecoveryPass.h"

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace tarnwick {

int RunRecoveryPass(const AnsiString& rootPath, const AnsiString& fileMask, ActivityLog& log,
                    RecoveryMode mode) {
    const RecoveryContext context{rootPath, fileMask, log, mode};
    int recovered = 0;
    TSearchRec folders;
    for (int result = FindFirst(rootPath + "*.*", faDirectory, folders); result == 0;
         result = FindNext(folders)) {
        // Plain files of the storage, and the "." and ".." entries, are no game folders.
        if ((folders.Attr & faDirectory) == 0 || folders.Name.back() == '.') {
            continue;
        }
        const AnsiString& folder = folders.Name;
        log.Add(Format("Processing \"%s\"...", folder));
        const AnsiString desktopEntry = folder + PathDelim + ChangeFileExt(folder, ".desktop");
        if (!FileExists(rootPath + desktopEntry)) {
            log.Add(Format("  desktop entry not found: \"%s\"", desktopEntry));
            continue;
        }
        if (RepairExecEntry(folder, desktopEntry, context)) {
            ++recovered;
        }
    }
    FindClose(folders);

    if (recovered == 0) {
        log.Add("Nothing to recover");
    } else if (mode == RecoveryMode::DryRun) {
        log.Add(Format("%d path(es) would be recovered", recovered));
    } else {
        log.Add(Format("%d path(es) recovered", recovered));
    }
    return recovered;
}

}  // namespace tarnwick
