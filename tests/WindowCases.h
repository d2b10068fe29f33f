#pragma once

// The behaviours that both window skins share, as tables of cases that each skin's window suite
// runs with a small driver of its own: the greeting after FormCreate, where the storage comes
// from, a folder dropped on the window, the window's keys, "Save log as…", the text the exception
// display shows, exceptions in FormCreate and in a click, and a pass over a small storage. Paths
// and log lines are written with "/"; NativePath and NativeLogLines give them as the system
// shows them. Each suite keeps the cases that are its own skin's alone.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TempFolder.h"
#include "text/Exception.h"
#include "text/Path.h"

namespace tarnwick {

// `path` with each "/" replaced by the system's path delimiter.
inline std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = PathDelim;
        }
    }
    return path;
}

inline std::string DesktopEntry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\n";
}

// The lines with which FormCreate opens the log of the program named `program`.
inline std::vector<std::string> GreetingLines(const std::string& program,
                                              const std::string& rootPath,
                                              const std::string& fileMask) {
    return {"Usage: " + program + " [RootPath] [FileMask]",
            "  where [RootPath] - path to the games storage;",
            "  where [FileMask] - game archive file mask.",
            "",
            "Root path is set to \"" + rootPath + "\"",
            "File mask is set to \"" + fileMask + "\"",
            "Press \"Recover\" button to recover with this settings",
            ""};
}

// The number of folders whose lines `lines` holds.
inline int FoldersIn(const std::vector<std::string>& lines) {
    int folders = 0;
    for (const std::string& line : lines) {
        folders += line.starts_with("Processing \"") ? 1 : 0;
    }
    return folders;
}

// --- The greeting: the settings that FormCreate takes from the command line.

struct GreetingCase {
    const char* name;
    // The arguments as an argv holds them, with "/" between folders.
    std::vector<std::string> arguments;
    // The same arguments as typed after the program's name on a Windows command line, with "\".
    const char* windowsCommandLine;
    // With "/" between folders; null for the folder of the program itself.
    const char* rootPath;
    const char* fileMask;
};

inline const std::vector<GreetingCase> kGreetingCases = {
    {"none", {}, "", nullptr, "*.7z"},
    {"root path", {"/games"}, R"(\games)", "/games/", "*.7z"},
    {"root path and mask", {"/games/", "*.zip"}, R"(\games\ *.zip)", "/games/", "*.zip"},
    {"root path with a blank",
     {"/My Games", "*.zip"},
     R"("\My Games" *.zip)",
     "/My Games/",
     "*.zip"},
    {"root path joined from quoted stretches",
     {"/My Games/Set"},
     R"("\My Games"\Set)",
     "/My Games/Set/",
     "*.7z"},
    {"empty argument moves the next up", {"", "*.zip"}, R"("" *.zip)", "*.zip/", "*.7z"},
    {"third argument ignored",
     {"/games", "*.zip", "extra"},
     R"(\games *.zip extra)",
     "/games/",
     "*.zip"},
    {"drive, blank and a third argument",
     {"D:/My Games", "*.zip", "extra"},
     R"("D:\My Games" *.zip extra)",
     "D:/My Games/",
     "*.zip"},
    {"drive alone", {"D:"}, "D:", "D:/", "*.7z"},
    {"relative path", {"Games"}, "Games", "Games/", "*.7z"},
    {"question mark", {"/?"}, R"(\?)", "/?/", "*.7z"},
    {"format directives are text", {"/%s%d", "%s"}, R"(\%s%d %s)", "/%s%d/", "%s"},
};

// --- Where the storage comes from: the argument, else the storage remembered from the last
// choice, else the program's own folder unless the program is installed, else none until one is
// chosen.

enum class StorageSource { Argument, Remembered, OwnFolder, None };

struct StorageSourceCase {
    const char* name;
    bool argument;    // a root path is given
    bool remembered;  // a storage was chosen in an earlier run
    bool installed;   // the program lies where programs are installed
    StorageSource source;
};

inline const std::vector<StorageSourceCase> kStorageSourceCases = {
    {"argument over the remembered storage", true, true, false, StorageSource::Argument},
    {"argument of an installed program", true, false, true, StorageSource::Argument},
    {"remembered storage of a portable copy", false, true, false, StorageSource::Remembered},
    {"remembered storage of an installed program", false, true, true, StorageSource::Remembered},
    {"own folder of a portable copy", false, false, false, StorageSource::OwnFolder},
    {"installed program waits for a choice", false, false, true, StorageSource::None},
};

// The greeting's lines after the usage text: with the root path `rootPath` (empty for none known
// yet) and the mask "*.7z".
inline std::vector<std::string> StorageGreetingTail(const std::string& rootPath) {
    if (rootPath.empty()) {
        return {"File mask is set to \"*.7z\"",
                "Choose a games storage with \"Choose storage\xE2\x80\xA6\""};
    }
    return {"Root path is set to \"" + rootPath + "\"", "File mask is set to \"*.7z\"",
            "Press \"Recover\" button to recover with this settings", ""};
}

// --- A drop from the file manager: one folder becomes the storage; anything else is refused.

// Below the test's folder, which holds the folders "Games" and "Other" and the file "notes.txt";
// "Gone" does not exist.
struct DropCase {
    const char* name;
    std::vector<const char*> dropped;
    bool taken;  // "Games" becomes the storage
};

inline const std::vector<DropCase> kDropCases = {
    {"a file", {"notes.txt"}, false},
    {"two folders", {"Games", "Other"}, false},
    {"a folder that is gone", {"Gone"}, false},
    {"a folder and a file", {"Games", "notes.txt"}, false},
    {"one folder", {"Games"}, true},
};

// --- The window's keys, wherever the focus is in the window.

enum class KeyEffect {
    Closes,   // the window closes
    Chooses,  // the folder dialog of "Choose storage…" opens
    Undoes,   // the last pass is undone
    Stops,    // a running pass ends after the folder in hand
};

struct WindowKeyCase {
    const char* name;
    bool control;  // with Ctrl held
    char key;      // a letter, or 0x1B for Escape
    KeyEffect effect;
};

inline const std::vector<WindowKeyCase> kWindowKeyCases = {
    {"Ctrl+Q closes", true, 'Q', KeyEffect::Closes},
    {"Ctrl+W closes", true, 'W', KeyEffect::Closes},
    {"Ctrl+O chooses the storage", true, 'O', KeyEffect::Chooses},
    {"Ctrl+Z undoes the last pass", true, 'Z', KeyEffect::Undoes},
    {"Escape stops a pass", false, 0x1B, KeyEffect::Stops},
};

// --- "Save log as…" from the log's context menu: the whole log, one line end after each line,
// in the file chosen, which is replaced all at once.

struct SaveLogCase {
    const char* name;
    // Below the test's folder; null when the dialog is cancelled.
    const char* chosen;
    bool existed;  // "saved.log" held an older log before
    bool written;  // the log is in the chosen file; else a failure that names it is shown
};

inline const std::vector<SaveLogCase> kSaveLogCases = {
    {"a new file", "saved.log", false, true},
    {"an older log replaced", "saved.log", true, true},
    {"cancelled", nullptr, true, false},
    {"a folder that is missing", "missing/saved.log", true, false},
};

// --- The exception display: what it is given for a caught exception.

// What a case throws: an Exception with the case's message, or something outside that family.
enum class Thrown { Exception, RuntimeError, Int, BadAlloc };

inline std::exception_ptr MakeThrown(Thrown thrown, const std::string& message) {
    switch (thrown) {
        case Thrown::Exception:
            return std::make_exception_ptr(Exception(message));
        case Thrown::RuntimeError:
            return std::make_exception_ptr(std::runtime_error(message));
        case Thrown::Int:
            return std::make_exception_ptr(42);
        case Thrown::BadAlloc:
            return std::make_exception_ptr(std::bad_alloc());
    }
    return nullptr;
}

struct ExceptionTextCase {
    const char* name;
    Thrown thrown;
    const char* message;
    const char* shown;
};

// A message gets a final "." unless it is empty or ends in ".", a blank or a character of a
// lower code; outside the Exception family only exhausted memory has a text.
inline const std::vector<ExceptionTextCase> kExceptionTextCases = {
    {"ends in a letter", Thrown::Exception, "Disk full", "Disk full."},
    {"ends in a digit", Thrown::Exception, "Error 5", "Error 5."},
    {"ends in a slash", Thrown::Exception, "Unable to write to /games/",
     "Unable to write to /games/."},
    {"ends in a backslash", Thrown::Exception, R"(Unable to write to D:\Games\)",
     R"(Unable to write to D:\Games\.)"},
    // UTF-8 "ü": bytes above 0x7F, whatever the code page makes of them.
    {"ends in a non-ASCII letter", Thrown::Exception, "Schreibfehler \xC3\xBC",
     "Schreibfehler \xC3\xBC."},
    {"ends in a dot", Thrown::Exception, "Done.", "Done."},
    {"ends in a bracket", Thrown::Exception, "Failed (disk full)", "Failed (disk full)"},
    {"ends in an exclamation mark", Thrown::Exception, "Stop!", "Stop!"},
    {"ends in a comma", Thrown::Exception, "a,", "a,"},
    {"ends in a hyphen", Thrown::Exception, "a-", "a-"},
    {"ends in a blank", Thrown::Exception, "trailing ", "trailing "},
    {"empty", Thrown::Exception, "", ""},
    {"markup stays text", Thrown::Exception, "<b>x</b>", "<b>x</b>."},
    {"runtime_error", Thrown::RuntimeError, "x", ""},
    {"int", Thrown::Int, "", ""},
    {"bad_alloc", Thrown::BadAlloc, "", "Out of memory."},
};

// --- An exception in FormCreate: shown once, and the window still opens.

// The launch of the window whose FormCreate fails, and its settings when the greeting was
// written (paths with "/").
inline const std::vector<std::string> kFailingFormArguments = {"/games", "*.zip"};
inline constexpr const char* kFailingFormRootPath = "/games/";
inline constexpr const char* kFailingFormFileMask = "*.zip";

struct FormCreateFailureCase {
    const char* name;
    // Whether the failure comes after the greeting or in place of FormCreate.
    bool afterGreeting;
    Thrown thrown;  // with the message "Greeting failed"
    const char* shown;
};

inline const std::vector<FormCreateFailureCase> kFormCreateFailureCases = {
    {"Exception after the greeting", true, Thrown::Exception, "Greeting failed."},
    {"Exception before anything", false, Thrown::Exception, "Greeting failed."},
    {"another type before anything", false, Thrown::RuntimeError, ""},
};

// --- Recover over a small storage laid out by the test.

struct FixtureFile {
    const char* path;  // below the storage, with "/"
    std::string content;
};

struct PassCase {
    const char* name;
    std::vector<FixtureFile> files;
    std::vector<const char*> folders;  // empty game folders
    // The lines each click of Recover adds to the log, one click after the other.
    std::vector<std::vector<std::string>> passes;
    // Files as they are after the last click.
    std::vector<FixtureFile> after;
};

inline const std::vector<PassCase> kPassCases = {
    {"one path to change, one folder without its entry",
     {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z --full")}, {"Alpha/new.7z", ""}},
     {"Bravo"},
     {{"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
       "  changed to: \"Alpha/new.7z\"", "Processing \"Bravo\"...",
       "  desktop entry not found: \"Bravo/Bravo.desktop\"", "1 path(es) recovered"},
      {"Processing \"Alpha\"...OK", "Processing \"Bravo\"...",
       "  desktop entry not found: \"Bravo/Bravo.desktop\"", "Nothing to recover"}},
     {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/new.7z --full")}}},
};

// --- The progress bar: what it shows in each state of the window, over a storage of three
// folders, two of whose launchers Recover rewrites.

inline const std::vector<FixtureFile> kBarStorage = {
    {"Game1/Game1.desktop", DesktopEntry("runner Game1/old.7z")}, {"Game1/new.7z", ""},
    {"Game2/Game2.desktop", DesktopEntry("runner Game2/old.7z")}, {"Game2/new.7z", ""},
    {"Game3/Game3.desktop", DesktopEntry("runner Game3/c.7z")},   {"Game3/c.7z", ""},
};
// The launcher that a failing write is tried on.
inline constexpr const char* kBarReadOnlyEntry = "Game2/Game2.desktop";

enum class BarMoment {
    Fresh,            // the window has just opened on the storage
    DuringPass,       // Recover, held after its first folder
    AfterPass,        // Recover, to its end
    AfterStop,        // Recover, stopped while held after its first folder
    AfterError,       // Recover, after the storage was removed: it cannot be listed
    AfterWriteError,  // Recover, which cannot write the second launcher (read-only)
    DuringUndo,       // Recover, then the undo held after its first file
    AfterUndo,        // Recover, then the undo to its end
    AfterChoosing,    // Recover, then another storage chosen
};

struct BarCase {
    const char* name;
    BarMoment moment;
    const char* text;  // on the bar
    int done;          // the bar's position
    int limit;         // the bar's maximum: the total, or 1 when it has none
};

// The bar animates in none of these: it tells the truth of the moment.
inline const std::vector<BarCase> kBarCases = {
    {"fresh window shows nothing", BarMoment::Fresh, "", 0, 1},
    {"during a pass: done of total", BarMoment::DuringPass, "1 of 3 folders", 1, 3},
    {"after a pass: where it ended", BarMoment::AfterPass, "3 of 3 folders", 3, 3},
    {"after a stop", BarMoment::AfterStop, "Stopped after 1 of 3 folders", 1, 3},
    {"after an unreadable storage", BarMoment::AfterError, "Ended by an error", 0, 1},
    {"after a failed write", BarMoment::AfterWriteError, "Ended by an error at 2 of 3 folders", 2,
     3},
    {"during an undo: its journal's files", BarMoment::DuringUndo, "1 of 2 files", 1, 2},
    {"after an undo", BarMoment::AfterUndo, "2 of 2 files", 2, 2},
    {"choosing a storage empties it", BarMoment::AfterChoosing, "", 0, 1},
};

// --- Check: a dry run of Recover beside the window. Its lines are those of the command line's
// dry run; it writes nothing and keeps no journal.

struct CheckCase {
    const char* name;
    std::vector<FixtureFile> files;
    std::vector<const char*> folders;  // empty game folders
    std::vector<std::string> lines;    // what Check adds to the log
};

inline const std::vector<CheckCase> kCheckCases = {
    {"a path that would change, one without an archive, one folder without its entry",
     {{"Game1/Game1.desktop", DesktopEntry("runner Game1/old.7z")},
      {"Game1/new.7z", ""},
      {"Game2/Game2.desktop", DesktopEntry("runner Game2/old.7z")}},
     {"Game3"},
     {"Processing \"Game1\"...", "Wrong path in Exec command: \"Game1/old.7z\"",
      "  would change to: \"Game1/new.7z\"", "Processing \"Game2\"...",
      "Wrong path in Exec command: \"Game2/old.7z\"", "  game archive not found",
      "Processing \"Game3\"...", "  desktop entry not found: \"Game3/Game3.desktop\"",
      "1 path(es) would be recovered"}},
    {"nothing stale",
     {{"Game1/Game1.desktop", DesktopEntry("runner Game1/a.7z")}, {"Game1/a.7z", ""}},
     {},
     {"Processing \"Game1\"...OK", "Nothing to recover"}},
};

// --- An exception in a click: a pass stopped by a desktop entry that cannot be written is
// shown after its lines, and the window goes on.

// The message of the failed write of the desktop entry file at `path`.
inline std::string ReadOnlyMessage(const std::string& path) {
    return "Unable to write to " + path + ": the file is read-only";
}

struct ClickFailureCase {
    const char* name;
    std::vector<FixtureFile> files;
    const char* readOnly;  // the file of `files` that is made read-only
    // The lines of the folders done before the failing one, then those of the failing folder
    // before "  pass stopped: " and the message.
    std::vector<std::string> doneLines;
    std::vector<std::string> failingLines;
    // Files as they are after the failed pass.
    std::vector<FixtureFile> afterFailure;
    // The lines of the next click, once the file can be written again.
    std::vector<std::string> nextPass;

    // Writes `files` into `storage` and gives the path of the one to make read-only.
    std::string LayOut(const TempFolder& storage) const {
        std::string entry;
        for (const FixtureFile& file : files) {
            const std::string path = storage.Write(file.path, file.content);
            if (std::string(file.path) == readOnly) {
                entry = path;
            }
        }
        return entry;
    }
};

inline const std::vector<ClickFailureCase> kClickFailureCases = {
    {"the first folder fails",
     {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z")},
      {"Alpha/new.7z", ""},
      {"Bravo/Bravo.desktop", DesktopEntry("runner Bravo/b.7z")},
      {"Bravo/b.7z", ""}},
     "Alpha/Alpha.desktop",
     {},
     {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\""},
     {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z")}},
     {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
      "  changed to: \"Alpha/new.7z\"", "Processing \"Bravo\"...OK", "1 path(es) recovered"}},
    {"a later folder fails",
     {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/a.7z")},
      {"Alpha/a.7z", ""},
      {"Bravo/Bravo.desktop", DesktopEntry("runner Bravo/old.7z")},
      {"Bravo/new.7z", ""},
      {"Charlie/Charlie.desktop", DesktopEntry("runner Charlie/c.7z")},
      {"Charlie/c.7z", ""}},
     "Bravo/Bravo.desktop",
     {"Processing \"Alpha\"...OK"},
     {"Processing \"Bravo\"...", "Wrong path in Exec command: \"Bravo/old.7z\""},
     {{"Bravo/Bravo.desktop", DesktopEntry("runner Bravo/old.7z")},
      {"Charlie/Charlie.desktop", DesktopEntry("runner Charlie/c.7z")}},
     {"Processing \"Alpha\"...OK", "Processing \"Bravo\"...",
      "Wrong path in Exec command: \"Bravo/old.7z\"", "  changed to: \"Bravo/new.7z\"",
      "Processing \"Charlie\"...OK", "1 path(es) recovered"}},
};

}  // namespace tarnwick
