#include "recovery/RewriteSteps.h"

#include <algorithm>

#include "platform/ThreadFileTable.h"
#include "recovery/IniFile.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

AnsiString DesktopEntryOf(const AnsiString& folder) {
    // A name of ASCII bytes alone, without a delimiter, as nearly every folder's is: each byte is
    // a character on every code page, so that ChangeFileExt's walk by characters comes down to
    // the last dot.
    if (std::all_of(folder.begin(), folder.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        folder.find_first_of("/\\:") == AnsiString::npos) {
        AnsiString entry;
        entry.reserve(2 * folder.size() + 9);
        entry.append(folder).append(1, PathDelim).append(folder, 0, folder.rfind('.'));
        return entry.append(".desktop");
    }
    return folder + PathDelim + ChangeFileExt(folder, ".desktop");
}

}  // namespace

std::size_t RewriteSteps::ByteBudget(unsigned jobs) const {
    return jobs * std::min(settings_.DesktopEntryLimit, kDesktopEntryLimit);
}

void RewriteSteps::ReaderStarts() {
    // A pass over many folders opens and closes several files a folder on every reader: sharing
    // the process's table, each of those waits for the others' on its lock.
    KeepOwnFileTable();
}

PreparedFolder RewriteSteps::Read(std::size_t index) const {
    const AnsiString& folder = folders_[index];
    // What a killed run left staged here goes first; the lock keeps any other writer away.
    if (context_.SweepStaged) {
        context_.Root->SweepStaged(folder);
    }
    PreparedFolder prepared;
    static_cast<InspectedEntry&>(prepared) =
        InspectExecEntry(folder, DesktopEntryOf(folder), context_);
    return prepared;
}

void RewriteSteps::Stage(PreparedFolder& item) const {
    const Status staged = item.file->Stage();
    item.unstaged = !item.file->Staged();
    item.outOfRoom = staged.Is(FailureKind::DiskFull);
}

std::size_t RewriteSteps::Bytes(const PreparedFolder& item) const {
    // The bytes of text, the larger part of its memory.
    const FolderOutcome& outcome = item.outcome;
    const std::size_t file = item.file ? item.file->HeldBytes() : 0;
    return outcome.contentBefore.size() + outcome.contentAfter.size() + outcome.execBefore.size() +
           outcome.execAfter.size() + file;
}

Journaled RewriteSteps::Record(std::span<PreparedFolder> items, bool roomAhead) {
    const std::size_t journaled = journal_.Record(items, roomAhead);
    if (journaled == PassJournal::kNoRoom) {
        return Journaled::NoRoom;
    }
    return journaled < items.size() ? Journaled::Failed : Journaled::Recorded;
}

Committed RewriteSteps::Commit(PreparedFolder& item, FolderFlushes* flushes) const {
    if (!item.file->Staged()) {
        CommitRewrite(item, context_);
    } else if (!item.file->StillAsRead()) {
        // The content was read a while ago; a launcher edited since must not get a rewrite of
        // the old one. It is done again.
        return Committed::Redo;
    } else {
        CommitStagedRewrite(item, context_, *flushes);
    }
    return item.outcome.kind == Outcome::Changed ? Committed::Made : Committed::NotMade;
}

}  // namespace tarnwick
