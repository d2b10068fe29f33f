/*
 * Lets tests reach the journal functions with a plain root path: apart from JournalFolder, which
 * only builds a path, each function opens a StorageRoot for its one call and passes it on.
 */
#include "JournalFiles.h"

#include "recovery/JournalEntry.h"
#include "text/Path.h"

namespace tarnwick {

AnsiString JournalFolder(const AnsiString& rootPath) {
    return rootPath + ".tarnwick" + PathDelim + "journal" + PathDelim;
}

bool MakeJournalFolder(const AnsiString& rootPath, AnsiString& reason) {
    return OpenJournalFolder(StorageRoot(rootPath), true, reason).IsOpen();
}

std::vector<AnsiString> JournalNames(const AnsiString& rootPath) {
    AnsiString problem;
    return JournalNames(OpenJournalFolder(StorageRoot(rootPath), false, problem));
}

void PruneJournals(const AnsiString& rootPath, std::size_t kept, const AnsiString& own) {
    PruneJournals(StorageRoot(rootPath), kept, own);
}

bool MarkUndone(const AnsiString& rootPath, const JournalFile& journal, const AnsiString& time,
                const AnsiString& by) {
    AnsiString problem;
    const OwnFolder folder = OpenJournalFolder(StorageRoot(rootPath), false, problem);
    // Starting from wholeLines drops a last line that was cut short, so the mark begins a line of
    // its own.
    return folder.IsOpen() &&
           folder.Rewrite(journal.name, journal.wholeLines + EncodeUndone(time, by) + "\n").ok();
}

}  // namespace tarnwick
