/*
 * Checks the window's logic without a window: the greeting, where the root path and file mask come
 * from, and what the buttons run. FormCreate sets the paths and logs the greeting, ChooseStorage
 * may replace the root path later, and a run takes its settings from the form and sends its lines
 * to the same log through a LogBatcher. The logs here record in memory, so tests compare lines by
 * position. The rules for installed program folders are tested as plain text, apart from the form.
 */
#include "app/MainForm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RecordingLog.h"
#include "TempFolder.h"
#include "app/InstalledProgram.h"
#include "app/LogBatcher.h"
#include "app/WindowRun.h"
#include "platform/CommandLine.h"
#include "recovery/Undo.h"
#include "text/Exception.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

// A log that fails when asked to add its line number `failAt` (counted from 0).
class FailingLog : public RecordingLog {
public:
    explicit FailingLog(std::size_t failAt) : failAt_(failAt) {}

    void Add(const std::string& line) override {
        // The number of lines held is the index of the next one. Throwing before the line is
        // stored leaves exactly `failAt` lines, which the test below counts.
        if (lines.size() == failAt_) {
            throw Exception("Log full");
        }
        RecordingLog::Add(line);
    }

private:
    std::size_t failAt_;
};

#ifdef _WIN32
// Absolute paths as each system writes them. The games folder has no delimiter at its end, so the
// tests see the form add one: "/games" becomes "/games/".
const char* const kExecutable = "C:\\Tools\\tool.exe";
const char* const kGames = "D:\\Games";
#else
const char* const kExecutable = "/opt/Tools/tool";
const char* const kGames = "/games";
#endif

// The line at which the log fails, and the settings that the form must hold afterwards.
struct FailureCase {
    std::size_t failAt;
    AnsiString rootPath;
    const char* fileMask;
};

TEST(MainFormTest, FormCreateEndsAtAFailureWithTheSettingsAssignedSoFar) {
    const AnsiString games = AnsiString(kGames) + PathDelim;
    // The indexes are those of the greeting's eight lines: usage with its two explanations (0 to
    // 2), an empty line (3), root path (4), file mask (5), the button hint (6) and an empty line
    // (7). Each setting is assigned just before its own line is logged, so a failure at 4 leaves
    // the root path set and the mask still empty.
    const FailureCase cases[] = {
        {0, "", ""},          // the usage line
        {4, games, ""},       // the root path line, after the root path is set
        {5, games, "*.zip"},  // the file mask line
        {7, games, "*.zip"},  // the closing empty line
    };
    for (const FailureCase& c : cases) {
        FailingLog log(c.failAt);
        MainForm form(log, [] { return AnsiString("Recover"); });
        EXPECT_THROW(form.FormCreate({kGames, "*.zip"}, kExecutable), Exception);
        EXPECT_EQ(form.RootPath(), c.rootPath) << c.failAt;
        EXPECT_EQ(form.FileMask(), c.fileMask) << c.failAt;
        // The failure ends the greeting: no line is added after the one that failed.
        EXPECT_EQ(log.lines.size(), c.failAt);
    }
}

TEST(MainFormTest, GreetingShowsTheButtonCaptionOfTheMomentAndEmptiesTheLogFirst) {
    RecordingLog log;
    log.Add("Memo1");
    AnsiString caption = "Recover";
    // The form gets a function, not a text. The caption changes after the form is built, so a form
    // that asked for it in its constructor would still show "Recover".
    MainForm form(log, [&caption] { return caption; });
    caption = "&Repair";
    form.FormCreate({}, kExecutable);
    // Eight lines are the greeting alone; had "Memo1" stayed, there would be nine.
    ASSERT_EQ(log.lines.size(), 8u);
    EXPECT_EQ(log.lines[0], ExtractFileName(kExecutable) == "tool.exe"
                                ? "Usage: tool.exe [RootPath] [FileMask]"
                                : "Usage: tool [RootPath] [FileMask]");
    EXPECT_EQ(log.lines[6], "Press \"&Repair\" button to recover with this settings");
}

TEST(MainFormTest, UnknownExecutablePathLeavesTheRootPathEmptyRatherThanTheFileSystemRoot) {
    RecordingLog log;
    MainForm form(log, [] { return AnsiString("Recover"); });
    form.FormCreate({}, "");
    EXPECT_EQ(form.RootPath(), "");
    // The program's name is empty too, hence the two blanks in a row.
    EXPECT_EQ(log.lines[0], "Usage:  [RootPath] [FileMask]");
    // Without a StorageFallback an empty root path is still reported as a setting; the request to
    // choose a storage comes from the fallback, tested further down.
    EXPECT_EQ(log.lines[4], "Root path is set to \"\"");
}

// The installed-folder rules of both systems are plain text rules: each runs on either system.
TEST(MainFormTest, LinuxProgramFoldersAreTheSystemsOwn) {
    // The match is by whole folder names from the root: "/optimal/" is not in "/opt", and
    // "/srv/games/usr/bin/" does not begin with "/usr/bin". A folder such as "/usr/bin" counts
    // itself, with or without the last "/", while for "/opt" just what lies below it counts.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/", true},
        {"/usr/bin", true},
        {"/usr/local/bin/", true},
        {"/usr/games/", true},
        {"/bin/", true},
        {"/sbin", true},
        {"/opt/tarnwick/bin/", true},
        {"/snap/tarnwick/12/usr/bin/", true},
        {"/app/bin/", true},
        {"/nix/store/abc-tarnwick/bin/", true},
        {"/usr/", false},
        {"/opt/", false},
        {"/", false},
        {"/home/ann/Games/", false},
        {"/optimal/", false},
        {"/binaries/", false},
        {"/srv/games/usr/bin/", false},
        {"usr/bin/", false},
        {"", false},
    };
    for (const auto& [folder, installed] : cases) {
        EXPECT_EQ(IsLinuxProgramFolder(folder), installed) << folder;
    }
}

TEST(MainFormTest, WindowsProgramFoldersAreThoseBelowProgramFiles) {
    // As a 64-bit Windows sets them, the 32-bit folder apart.
    const std::vector<AnsiString> programFiles = {
        R"(C:\Program Files)", R"(C:\Program Files (x86))", R"(C:\Program Files)"};
    const std::pair<const char*, bool> cases[] = {
        {R"(C:\Program Files\Tarnwick\)", true},
        {R"(C:\Program Files\Tarnwick)", true},
        {R"(C:\Program Files\Tarnwick\\)", true},
        {R"(C:\Program Files\)", true},
        {R"(C:\Program Files)", true},
        {R"(C:\Program Files (x86)\Tarnwick\bin\)", true},
        {R"(c:\PROGRAM FILES\tarnwick\)", true},
        {R"(C:/Program Files/Tarnwick/)", true},
        {R"(\\?\C:\Program Files\Tarnwick\)", true},
        {R"(\\?\c:\program files (X86)\Tarnwick\)", true},
        {R"(D:\Games\Program Files\Tarnwick\)", false},
        {R"(D:\Program Files\Tarnwick\)", false},
        {R"(C:\Program Files Old\Tarnwick\)", false},
        {R"(C:\Program Filesx\)", false},
        {R"(C:\)", false},
        {R"(C:\Users\ann\Games\)", false},
        {R"(\\?\D:\Games\)", false},
        {R"(Program Files\Tarnwick\)", false},
        {R"(\Program Files\Tarnwick\)", false},
        {"", false},
    };
    for (const auto& [folder, installed] : cases) {
        EXPECT_EQ(IsWindowsProgramFolder(folder, programFiles), installed) << folder;
    }

    // Folders of programs on a share, in both spellings.
    const std::vector<AnsiString> share = {R"(\\server\apps)"};
    EXPECT_TRUE(IsWindowsProgramFolder(R"(\\server\apps\Tarnwick\)", share));
    EXPECT_TRUE(IsWindowsProgramFolder(R"(\\?\UNC\server\apps\Tarnwick\)", share));
    EXPECT_FALSE(IsWindowsProgramFolder(R"(\\server\apps2\Tarnwick\)", share));
    // An environment that names no folder, or a whole drive, makes nothing installed.
    for (const char* odd : {"", "C:", R"(C:\)", "Program Files", R"(\Program Files)"}) {
        // Taken as a prefix, "C:\" would make the whole drive an installed folder, and an empty
        // entry would match any path. The second check tries this with a user's own folder.
        EXPECT_FALSE(IsWindowsProgramFolder(R"(C:\Program Files\Tarnwick\)", {odd})) << odd;
        EXPECT_FALSE(IsWindowsProgramFolder(R"(C:\Users\ann\)", {odd})) << odd;
    }
    EXPECT_FALSE(IsWindowsProgramFolder(R"(C:\Program Files\Tarnwick\)", {}));
}

#ifdef _WIN32
// The running program's environment names its Program Files folders, as Windows (and Wine)
// sets them.
TEST(MainFormTest, InstalledProgramFoldersComeFromTheEnvironment) {
    const std::vector<AnsiString> folders = ProgramFilesFolders();
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(folders.empty());
    for (const AnsiString& folder : folders) {
        EXPECT_TRUE(IsInstalledProgramFolder(folder + "\\Tarnwick\\")) << folder;
    }
    EXPECT_FALSE(IsInstalledProgramFolder(R"(Z:\srv\Games\)"));
}
#endif

#ifndef _WIN32
// A start of the program and the root path it must end with. The fallback's text is the remembered
// storage; its flag, when true, rules out an installed program's own folder.
struct FallbackCase {
    const char* name;
    std::vector<AnsiString> arguments;
    const char* executable;
    StorageFallback fallback;
    const char* rootPath;  // empty with no storage known
};

// The sources are tried in order and the first usable one wins. "/usr/bin/tool" with nothing
// remembered gives no storage if the flag is true, but "/usr/bin/" if it is false.
TEST(MainFormTest, RootPathComesFromTheArgumentThenTheRememberedStorageThenTheProgramsFolder) {
    const FallbackCase cases[] = {
        {"argument first", {"/games", "*.zip"}, "/usr/bin/tool", {"/remembered", true}, "/games/"},
        {"then the remembered storage",
         {},
         "/usr/bin/tool",
         {"/remembered/", true},
         "/remembered/"},
        {"then the program's own folder",
         {},
         "/home/ann/Games/tool",
         {"", true},
         "/home/ann/Games/"},
        {"never an installed program's folder", {}, "/usr/bin/tool", {"", true}, ""},
        {"unless the skin keeps it", {}, "/usr/bin/tool", {"", false}, "/usr/bin/"},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        MainForm form(log, [] { return AnsiString("Recover"); });
        form.FormCreate(c.arguments, c.executable, c.fallback);
        const AnsiString rootPath = c.rootPath;
        EXPECT_EQ(form.RootPath(), rootPath);
        // Having a storage means just this, a root path that is not empty; the buttons' state and
        // the runs depend on it.
        EXPECT_EQ(form.HasStorage(), !rootPath.empty());
        // The mask is the second argument, or "*.7z" without one. It does not depend on where the
        // root path came from.
        const std::string mask = c.arguments.size() >= 2 ? "*.zip" : "*.7z";
        std::vector<std::string> tail;
        // With no storage the mask is still logged, but the request to choose one takes the place
        // of the button hint and the closing empty line.
        if (rootPath.empty()) {
            tail = {"File mask is set to \"" + mask + "\"",
                    "Choose a games storage with \"Choose storage\u2026\""};
        } else {
            tail = {"Root path is set to \"" + rootPath + "\"",
                    "File mask is set to \"" + mask + "\"",
                    "Press \"Recover\" button to recover with this settings", ""};
        }
        // The first four lines are the usage text. The size has to be right before the iterator
        // may step over them, so a mismatch ends the test here.
        ASSERT_EQ(log.lines.size(), 4 + tail.size());
        EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 4, log.lines.end()), tail);
    }
}

// What a window runs for Recover (or, with `undo`, for "Undo last pass"), on this thread, with
// its lines in `log`: nothing without a storage, where the skins keep the buttons grey.
void RunAsAWindowDoes(const MainForm& form, bool undo, RecordingLog& log) {
    // An empty root path must not reach the pass, which could take it for the current folder.
    if (!form.HasStorage()) {
        return;
    }
    // With an interval of zero each folder is handed over as it is done, and the batch adds its
    // lines to the log on the spot. Progress is of no interest here.
    LogBatcher batches(
        std::chrono::milliseconds(0), [&log](LogBatch& batch) { batch.AddTo(log); }, [](int) {});
    const RunEnd end = RunForWindow(form.RecoverPassSettings(nullptr), undo, batches);
    // Hands over lines still held back, such as the closing ones of a run. It comes before the
    // failure is thrown again, so the log also holds what was done up to then.
    batches.Flush();
    if (end.failure) {
        // RunForWindow returns a failure instead of throwing it. Thrown again here, it fails the
        // test, which might otherwise go on with a log that is too short.
        std::rethrow_exception(end.failure);
    }
}

TEST(MainFormTest, ChosenStorageBecomesTheRootPathAndIsLogged) {
    TempFolder storage;
    storage.MakeFolder("Alpha");
    RecordingLog log;
    MainForm form(log, [] { return AnsiString("Recover"); });
    form.FormCreate({}, "/usr/bin/tool", {"", true});
    const std::size_t greeting = log.lines.size();
    // With no storage a click walks nothing, not even the current folder.
    RunAsAWindowDoes(form, false, log);
    EXPECT_EQ(log.lines.size(), greeting);

    // The folder's path ends in a delimiter. It is taken off so that the comparison below shows
    // ChooseStorage putting it back.
    AnsiString chosen = storage.Path();
    chosen.pop_back();
    form.ChooseStorage(chosen);
    EXPECT_TRUE(form.HasStorage());
    EXPECT_EQ(form.RootPath(), storage.Path());
    RunAsAWindowDoes(form, false, log);
    // The lines after the greeting are compared as a whole: the new root path is logged once, and
    // the empty folder "Alpha" is reported without ending the run.
    EXPECT_EQ(std::vector<std::string>(log.lines.begin() + greeting, log.lines.end()),
              (std::vector<std::string>{
                  "Root path is set to \"" + storage.Path() + "\"", "Processing \"Alpha\"...",
                  "  desktop entry not found: \"Alpha/Alpha.desktop\"", "Nothing to recover"}));
}

TEST(MainFormTest, UndoIsOfferedWhileTheJournalHoldsAPassNotUndone) {
    TempFolder storage;
    // The entry names old.7z while the folder holds new.7z, so the first pass has exactly one path
    // to repair and the journal one file to restore.
    const std::string before = "[Desktop Entry]\nExec=runner Alpha/old.7z\n";
    storage.Write("Alpha/Alpha.desktop", before);
    storage.Write("Alpha/new.7z", "");
    RecordingLog log;
    MainForm form(log, [] { return AnsiString("Recover"); });
    form.FormCreate({}, "/usr/bin/tool", {"", true});
    // What the windows ask, off their own thread, to enable Undo.
    const auto undoable = [&form] { return form.HasStorage() && HasPassToUndo(form.RootPath()); };
    // The storage is asked for first, so with an empty root path no journal is looked for.
    EXPECT_FALSE(undoable());
    const std::size_t greeting = log.lines.size();
    RunAsAWindowDoes(form, true, log);
    EXPECT_EQ(log.lines.size(), greeting);

    form.ChooseStorage(storage.Path());
    EXPECT_FALSE(undoable());
    RunAsAWindowDoes(form, false, log);
    // The pass has rewritten the entry to name new.7z, and this change is what can now be undone.
    EXPECT_TRUE(undoable());
    // A pass that changes nothing leaves the one before it to undo.
    RunAsAWindowDoes(form, false, log);
    EXPECT_TRUE(undoable());

    const std::size_t passes = log.lines.size();
    RunAsAWindowDoes(form, true, log);
    // A heading, one line for the file and the count. The lines are read by index below, so a
    // different number must end the test.
    ASSERT_EQ(log.lines.size(), passes + 3);
    EXPECT_EQ(log.lines[passes].rfind("Undoing the pass of ", 0), 0u) << log.lines[passes];
    EXPECT_EQ(log.lines[passes + 1], "  restored: \"Alpha/Alpha.desktop\"");
    EXPECT_EQ(log.lines[passes + 2], "1 file(s) restored");
    // The text is back byte for byte, including the name of the archive that does not exist.
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), before);
    // An undone pass is not offered a second time.
    EXPECT_FALSE(undoable());

    // A journal that cannot be read ends the search: the undo is offered so that it can say why.
    storage.Write(".tarnwick/journal/99991231-235959-999999.jsonl", "not json\n");
    EXPECT_TRUE(undoable());
}
#endif

#ifdef _WIN32
// A command line, program name included, with the root path and mask that must come out of it.
struct LaunchCase {
    const char* name;
    const char* commandLine;  // the text that the process receives
    const char* rootPath;
    const char* fileMask;
};

// The settings and the whole greeting for the command lines of a program started as
// C:\Tools\tool.exe, split as the window splits its own command line.
TEST(MainFormTest, GreetingShowsTheSettingsOfTheWindowsCommandLine) {
    // Quotes join and do not split: D:\"My Games"\Set is one argument, D:\My Games\Set. An empty
    // quoted argument drops out, so in `"" *.zip` the mask moves up and becomes the root path
    // "*.zip\". The root path gets a backslash unless it ends in one; "/" does not count, so
    // "D:/Games/" becomes "D:/Games/\".
    const LaunchCase cases[] = {
        {"none", R"(C:\Tools\tool.exe)", R"(C:\Tools\)", "*.7z"},
        {"root path", R"(C:\Tools\tool.exe D:\Games)", R"(D:\Games\)", "*.7z"},
        {"root path and mask", R"(C:\Tools\tool.exe D:\Games\ *.zip)", R"(D:\Games\)", "*.zip"},
        {"quoted root path with a blank", R"(C:\Tools\tool.exe "D:\My Games" *.zip)",
         R"(D:\My Games\)", "*.zip"},
        {"quoted stretch inside the root path", R"(C:\Tools\tool.exe D:\"My Games"\Set)",
         R"(D:\My Games\Set\)", "*.7z"},
        {"empty quoted argument moves the next up", R"(C:\Tools\tool.exe "" *.zip)", R"(*.zip\)",
         "*.7z"},
        {"third argument ignored", R"(C:\Tools\tool.exe D:\Games *.zip extra)", R"(D:\Games\)",
         "*.zip"},
        {"forward slashes are text", R"(C:\Tools\tool.exe D:/Games/)", R"(D:/Games/\)", "*.7z"},
        {"drive alone", R"(C:\Tools\tool.exe D:)", R"(D:\)", "*.7z"},
        {"quote never closed", R"(C:\Tools\tool.exe "D:\My Games)", R"(D:\My Games\)", "*.7z"},
        {"relative path", R"(C:\Tools\tool.exe Games)", R"(Games\)", "*.7z"},
        {"question mark", R"(C:\Tools\tool.exe /?)", R"(/?\)", "*.7z"},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        MainForm form(log, [] { return AnsiString("Recover"); });
        // The split leaves out the program's own name: a command line with nothing else gives no
        // arguments, and the root path falls back to the executable's folder.
        form.FormCreate(SplitCommandLine(c.commandLine), R"(C:\Tools\tool.exe)");
        EXPECT_EQ(form.RootPath(), c.rootPath);
        EXPECT_EQ(form.FileMask(), c.fileMask);
        const std::vector<std::string> greeting = {
            "Usage: tool.exe [RootPath] [FileMask]",
            "  where [RootPath] - path to the games storage;",
            "  where [FileMask] - game archive file mask.",
            "",
            std::string("Root path is set to \"") + c.rootPath + "\"",
            std::string("File mask is set to \"") + c.fileMask + "\"",
            "Press \"Recover\" button to recover with this settings",
            "",
        };
        // Comparing the whole log also rules out extra lines, for instance one about the ignored
        // third argument.
        EXPECT_EQ(log.lines, greeting);
    }
}
#endif

}  // namespace
}  // namespace tarnwick
