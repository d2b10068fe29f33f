#pragma once

namespace tarnwick {

// The lines of an undo and of the history listing, all in one place. "%s" and "%d" stand for
// the values that Fill (text/Format.h) puts in, in order.
namespace undo_line {

// The run.
inline constexpr char kStart[] = "Undoing the pass of %s";
inline constexpr char kNothingToUndo[] = "Nothing to undo";
inline constexpr char kRestoredCount[] = "%d file(s) restored";
inline constexpr char kWouldRestoreCount[] = "%d file(s) would be restored";
inline constexpr char kLeftCount[] = "%d file(s) left as they are";
// The last line of an undo that an interrupt stopped, in place of the counts.
inline constexpr char kStopped[] = "Stopped: %d file(s) restored before the interrupt";
inline constexpr char kUnusableJournal[] = "Journal \"%s\" cannot be used: %s";

// One line per journal entry, newest first.
inline constexpr char kRestored[] = "  restored: \"%s\"";
inline constexpr char kWouldRestore[] = "  would be restored: \"%s\"";
inline constexpr char kAlreadyRestored[] = "  already as before the pass: \"%s\"";
inline constexpr char kChangedSince[] = "  changed since the pass, left as it is: \"%s\"";
inline constexpr char kNoLongerExists[] = "  no longer exists, left alone: \"%s\"";
inline constexpr char kCannotRead[] = "  cannot be read, left alone: \"%s\"";
inline constexpr char kLeavesStorage[] = "  leaves the games storage, left alone: \"%s\"";
inline constexpr char kNotExact[] = "  cannot be put back exactly, left as it is: \"%s\"";

// What the journal itself holds.
inline constexpr char kUnreadableLine[] = "  journal line %d cannot be read, passed over";
inline constexpr char kCutShortLine[] =
    "  journal line %d was cut short by a crash, passed over (its file was not written)";
inline constexpr char kEmptyJournal[] =
    "  journal \"%s\" holds no whole line, passed over (its run changed nothing)";
inline constexpr char kCannotMark[] = "  cannot mark the pass undone: \"%s\"";

// The history listing, oldest first.
inline constexpr char kHistoryPass[] = "%s  pass  mask \"%s\"  %d change(s)";
inline constexpr char kHistoryUndo[] = "%s  undo of the pass of %s  %d change(s)";
inline constexpr char kHistoryUndone[] = "  undone";
inline constexpr char kHistoryEmpty[] = "%s  holds no whole line";
inline constexpr char kHistoryUnusable[] = "%s  cannot be used: %s";
inline constexpr char kNoHistory[] = "No journaled pass";

}  // namespace undo_line

}  // namespace tarnwick
