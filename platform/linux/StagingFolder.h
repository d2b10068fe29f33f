#pragma once

namespace tarnwick {

// The hidden folder beside a file in which its new content gets a name just before it takes the
// file's place. A process killed in that moment leaves the name in there, where no pass looks
// (a hidden folder is no game folder, and a folder is never taken for an archive), and the next
// writing run removes it.
inline constexpr const char kStagingFolder[] = ".tarnwick-replace";

// The error of a staging folder that belongs to another user, which is not used.
inline constexpr int kForeignStaging = -1000;

// Removes from the staging folder open as `staging` the plain files that killed runs left.
void RemoveLeftBehind(int staging);

// Makes the staging folder in `folder`, or finds it made, and opens it; -1 when it cannot be
// made, something that is not a folder (a link among them) has its name, or it belongs to
// another user (errno kForeignStaging). One that was there already may hold what a killed run
// left: with `sweep`, that goes first (where the caller holds the storage's lock).
int OpenStagingFolder(int folder, bool sweep);

}  // namespace tarnwick
