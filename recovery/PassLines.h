#pragma once

namespace tarnwick {

// The lines of a pass for each game folder, all in one place (the summary that ends a pass is
// written by ActivityLogSink::PassEnded). "%s" stands for the value that
// Format puts in; a line that ends in ": " is followed by the cause.
namespace pass_line {

// The line that opens a folder, and what the folder's outcome adds to it.
inline constexpr char kProcessing[] = "Processing \"%s\"...";
inline constexpr char kOk[] = "OK";

// The folder's desktop entry file and its Exec value.
inline constexpr char kNoDesktopEntry[] = "  desktop entry not found: \"%s\"";
inline constexpr char kFolderNotInExec[] = "  path entry in Exec value not found: \"%s\"";
inline constexpr char kTooLarge[] = "  desktop entry file too large: \"%s\"";
inline constexpr char kReadFailed[] = "  desktop entry file cannot be read: \"%s\": ";
inline constexpr char kNotRecognised[] = "  path entry in Exec value not recognised: \"%s\"";
inline constexpr char kLeadsOutside[] = "  leads out of the games storage, left alone: \"%s\"";
inline constexpr char kChangedDuring[] = "  changed during the pass, left as it is: \"%s\"";
inline constexpr char kPassedOver[] = "  passed over for its attributes: hidden";
inline constexpr char kNameNotExact[] = "  name cannot be read exactly: \"%s\"";
// After the folder's other lines, where its launcher is named after the whole folder name.
inline constexpr char kDesktopEntryFile[] = "  desktop entry file: \"%s\"";

// A stale path, and what became of it.
inline constexpr char kWrongPath[] = "Wrong path in Exec command: \"%s\"";
inline constexpr char kNoArchive[] = "  game archive not found";
inline constexpr char kUnsafeName[] = "  game archive name cannot be written safely: \"%s\"";
inline constexpr char kChangedTo[] = "  changed to: \"%s\"";
inline constexpr char kAlsoChangedInAction[] = "  also changed in action \"%s\"";
inline constexpr char kWouldChangeTo[] = "  would change to: \"%s\"";
inline constexpr char kWouldAlsoChangeAction[] = "  would also change action \"%s\"";
inline constexpr char kWouldFail[] = "  would fail: ";
inline constexpr char kCannotWrite[] = "  cannot write: ";

// The message of a folder's outcome that ends a pass without --keep-going, raised and told at
// its end.
inline constexpr char kChangedDuringFailure[] = "changed during the pass, left as it is: \"%s\"";
inline constexpr char kReadFailedFailure[] = "desktop entry file cannot be read: \"%s\": ";

}  // namespace pass_line

}  // namespace tarnwick
