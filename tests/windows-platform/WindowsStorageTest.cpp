// Storages as Windows holds them, each file reached by the exact name that the directory search
// gives: names that end in "." or a blank, device names, paths beyond 260 characters, short 8.3
// aliases, attributes, and roots written in the system's other forms. Every case checks the
// whole storage afterwards: the files it names changed as told, and no other file at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ExactStorage.h"
#include "cli/CommandLineTool.h"

namespace tarnwick {
namespace {

// How the case names the storage on the command line.
enum class Root {
    Plain,          // "C:\…\"
    Extended,       // "\\?\C:\…\"
    DriveRelative,  // "C:" with the current folder set to the storage
};

// One row of the table: how the storage is set up, how the tool is called, and what it must print,
// return and change. A file that `changed` does not name must keep its content.
struct StorageCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // a name ending in "/" is a folder
    // Set after all the files are written; a folder may be named with its trailing "/", which
    // SetAttributes strips.
    std::vector<std::pair<std::string, DWORD>> attributes;
    Root root;
    std::vector<std::string> options;  // after the root: the mask
    int status;
    std::vector<std::string> lines;              // the output
    // Keys are spelled as in `files`, with "/" between folders, and must name files that the row
    // creates.
    std::map<std::string, std::string> changed;  // files whose content the pass changes
};

// The smallest launcher the rows need: the group header and one Exec line. Quotes around a path
// with blanks are the caller's to add.
std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nExec=" + exec + "\n";
}

// Lengths that pass 260 characters whatever the root is: `G/` + 120 + `/` + 140 + `.7z` is 266,
// and the launcher in the 200-character folder has 200 + 1 + 200 + 8 = 409. Each single name stays
// below the 255 characters that NTFS allows.
const std::string kLong120(120, 'f');
const std::string kLong140(140, 'a');
const std::string kLongFolder(200, 'L');

// The expected texts differ in form on purpose. Output lines show paths with "\", while the
// rewritten launcher keeps its "/". Quotes appear in the launcher once the new path holds a blank:
// `run Prn/old.7z` becomes `run "Prn/prn .7z"`. Folders are reported in name order, so "Bros"
// precedes "Bros.", but the hidden "Secret" is told before "Icon".
std::vector<StorageCase> Cases() {
    // Rows that expect no change hold a second archive as a decoy: if `Aux/aux.7z` were not found,
    // `Aux/a.7z` would be there to replace it and the launcher would differ. In the alias row,
    // `game.zipx` may have a short name ending in `.ZIP`, which a system search for `*.zip` would
    // match. In the name-order row "G" comes before "[" and "_", as it does by character code.
    return {
        {"a folder whose name ends in \".\" beside the one without",
         {{"Bros./Bros.desktop", Entry("run Bros./old.7z")},
          {"Bros./b1.7z", ""},
          {"Bros/Bros.desktop", Entry("run Bros/old.7z")},
          {"Bros/b2.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Bros\"...", "Wrong path in Exec command: \"Bros\\old.7z\"",
          "  changed to: \"Bros\\b2.7z\"", "Processing \"Bros.\"...",
          "Wrong path in Exec command: \"Bros.\\old.7z\"", "  changed to: \"Bros.\\b1.7z\"",
          "2 path(es) recovered"},
         {{"Bros./Bros.desktop", Entry("run Bros./b1.7z")},
          {"Bros/Bros.desktop", Entry("run Bros/b2.7z")}}},
        {"the same with the root in the extended form",
         {{"Bros./Bros.desktop", Entry("run Bros./old.7z")},
          {"Bros./b1.7z", ""},
          {"Bros/Bros.desktop", Entry("run Bros/old.7z")},
          {"Bros/b2.7z", ""}},
         {},
         Root::Extended,
         {},
         0,
         {"Processing \"Bros\"...", "Wrong path in Exec command: \"Bros\\old.7z\"",
          "  changed to: \"Bros\\b2.7z\"", "Processing \"Bros.\"...",
          "Wrong path in Exec command: \"Bros.\\old.7z\"", "  changed to: \"Bros.\\b1.7z\"",
          "2 path(es) recovered"},
         {{"Bros./Bros.desktop", Entry("run Bros./b1.7z")},
          {"Bros/Bros.desktop", Entry("run Bros/b2.7z")}}},
        {"\"Super Mario Bros.\" alone",
         {{"Super Mario Bros./Super Mario Bros.desktop", Entry("run \"Super Mario Bros./old.7z\"")},
          {"Super Mario Bros./smb.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Super Mario Bros.\"...",
          "Wrong path in Exec command: \"Super Mario Bros.\\old.7z\"",
          "  changed to: \"Super Mario Bros.\\smb.7z\"", "1 path(es) recovered"},
         {{"Super Mario Bros./Super Mario Bros.desktop",
           Entry("run \"Super Mario Bros./smb.7z\"")}}},
        {"a folder whose name ends in a blank",
         {{"Tail /Tail .desktop", Entry("run \"Tail /old.7z\"")}, {"Tail /t.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Tail \"...", "Wrong path in Exec command: \"Tail \\old.7z\"",
          "  changed to: \"Tail \\t.7z\"", "1 path(es) recovered"},
         {{"Tail /Tail .desktop", Entry("run \"Tail /t.7z\"")}}},
        {"an archive whose full path is beyond 260 characters",
         {{"G/G.desktop", Entry("run G/" + kLong120 + "/" + kLong140 + ".7z")},
          {"G/" + kLong120 + "/" + kLong140 + ".7z", ""},
          {"G/a.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"G\"...OK", "Nothing to recover"},
         {}},
        {"a launcher whose full path is beyond 260 characters",
         {{kLongFolder + "/" + kLongFolder + ".desktop", Entry("run " + kLongFolder + "/old.7z")},
          {kLongFolder + "/new.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"" + kLongFolder + "\"...",
          "Wrong path in Exec command: \"" + kLongFolder + "\\old.7z\"",
          "  changed to: \"" + kLongFolder + "\\new.7z\"", "1 path(es) recovered"},
         {{kLongFolder + "/" + kLongFolder + ".desktop", Entry("run " + kLongFolder + "/new.7z")}}},
        {"archives with device names exist",
         {{"Aux/Aux.desktop", Entry("run Aux/aux.7z")},
          {"Aux/aux.7z", ""},
          {"Aux/a.7z", ""},
          {"Nul/Nul.desktop", Entry("run Nul/nul.part1.7z")},
          {"Nul/nul.part1.7z", ""},
          {"Nul/b.7z", ""},
          {"Com/Com.desktop", Entry("run \"Com/COM1 .7z\"")},
          {"Com/COM1 .7z", ""},
          {"Com/c.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Aux\"...OK", "Processing \"Com\"...OK", "Processing \"Nul\"...OK",
          "Nothing to recover"},
         {}},
        {"a stale path rewritten to an archive with a device name",
         {{"Prn/Prn.desktop", Entry("run Prn/old.7z")}, {"Prn/prn .7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Prn\"...", "Wrong path in Exec command: \"Prn\\old.7z\"",
          "  changed to: \"Prn\\prn .7z\"", "1 path(es) recovered"},
         {{"Prn/Prn.desktop", Entry("run \"Prn/prn .7z\"")}}},
        {"a game folder with a device name",
         {{"CON/CON.desktop", Entry("run CON/old.7z")}, {"CON/new.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"CON\"...", "Wrong path in Exec command: \"CON\\old.7z\"",
          "  changed to: \"CON\\new.7z\"", "1 path(es) recovered"},
         {{"CON/CON.desktop", Entry("run CON/new.7z")}}},
        {"the mask never matches a short 8.3 alias",
         {{"Zip/Zip.desktop", Entry("run Zip/old.zip")}, {"Zip/game.zipx", ""}},
         {},
         Root::Plain,
         {"*.zip"},
         0,
         {"Processing \"Zip\"...", "Wrong path in Exec command: \"Zip\\old.zip\"",
          "  game archive not found", "Nothing to recover"},
         {}},
        {"a folder with the system attribute is a game folder; a hidden one is told",
         {{"Icon/Icon.desktop", Entry("run Icon/old.7z")},
          {"Icon/new.7z", ""},
          {"Icon/desktop.ini", ""},
          {"Secret/Secret.desktop", Entry("run Secret/old.7z")},
          {"Secret/new.7z", ""}},
         {{"Icon/", FILE_ATTRIBUTE_SYSTEM}, {"Secret/", FILE_ATTRIBUTE_HIDDEN}},
         Root::Plain,
         {},
         0,
         {"Processing \"Secret\"...", "  passed over for its attributes: hidden",
          "Processing \"Icon\"...", "Wrong path in Exec command: \"Icon\\old.7z\"",
          "  changed to: \"Icon\\new.7z\"", "1 path(es) recovered"},
         {{"Icon/Icon.desktop", Entry("run Icon/new.7z")}}},
        {"the archive that comes first in the one name order",
         {{"Ord/Ord.desktop", Entry("run Ord/old.7z")},
          {"Ord/[Fix] Game.7z", ""},
          {"Ord/Game (EU).7z", ""},
          {"Ord/_beta.7z", ""}},
         {},
         Root::Plain,
         {},
         0,
         {"Processing \"Ord\"...", "Wrong path in Exec command: \"Ord\\old.7z\"",
          "  changed to: \"Ord\\Game (EU).7z\"", "1 path(es) recovered"},
         {{"Ord/Ord.desktop", Entry("run \"Ord/Game (EU).7z\"")}}},
        {"a mask that holds a folder is a usage error",
         {{"Up/Up.desktop", Entry("run Up/old.7z")}, {"Up/new.7z", ""}, {"x.7z", ""}},
         {},
         Root::Plain,
         {"..\\*.7z"},
         2,
         {},
         {}},
        {"a drive-relative root is the drive's current folder",
         {{"Here/Here.desktop", Entry("run Here/old.7z")}, {"Here/new.7z", ""}},
         {},
         Root::DriveRelative,
         {},
         0,
         {"Processing \"Here\"...", "Wrong path in Exec command: \"Here\\old.7z\"",
          "  changed to: \"Here\\new.7z\"", "1 path(es) recovered"},
         {{"Here/Here.desktop", Entry("run Here/new.7z")}}},
    };
}

// Every line, the last included, gets a newline, and no lines give an empty text. The usage-error
// row therefore demands that nothing at all reaches the output stream.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Each row builds its storage, predicts the listing from the one on disk, runs the tool inside
// this process and compares status, output and the whole tree. A failed ASSERT leaves the
// function, so later rows are then not run.
TEST(WindowsStorageTest, EveryFileIsReachedByItsExactName) {
    for (const StorageCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Made anew for each row and emptied at the end of the iteration, so no journal or file
        // carries over.
        ExactStorage storage;
        for (const auto& [name, content] : c.files) {
            ASSERT_TRUE(storage.Write(name, content)) << name;
        }
        for (const auto& [name, attributes] : c.attributes) {
            ASSERT_TRUE(storage.SetAttributes(name, attributes)) << name;
        }
        // Taken from the disk after the setup rather than from `c.files`, because the listing also
        // holds an entry for each folder that Write made on the way.
        std::map<std::string, std::string> expected = storage.Files();
        for (const auto& [name, content] : c.changed) {
            // Without this check, a misspelled name in `changed` would be added by operator[] and
            // show up only as a puzzling difference between the maps.
            ASSERT_TRUE(expected.contains(name)) << name;
            expected[name] = content;
        }

        std::vector<std::string> arguments;
        // Saved for every row and put back right after the run. Windows does not remove a folder
        // that is a process's current one, so the storage could not be cleaned up otherwise.
        wchar_t previous[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, previous);
        const std::string drive = storage.Path().substr(0, 2);
        const std::wstring driveRoot = WideOf(drive + "\\.tarnwick");
        // A `.tarnwick` that was at the drive's root before the run says nothing about this row,
        // so the last check is made only when there was none.
        const bool driveRootHadJournal =
            ::GetFileAttributesW(driveRoot.c_str()) != INVALID_FILE_ATTRIBUTES;
        switch (c.root) {
            case Root::Plain:
                arguments.push_back(storage.Path());
                break;
            case Root::Extended:
                // Only the prefix is added; the rest is the same text that the plain form passes.
                arguments.push_back("\\\\?\\" + storage.Path());
                break;
            case Root::DriveRelative:
                // The drive's current folder is the storage; the process's own is elsewhere,
                // on the same drive, as the system keeps one current folder per drive.
                ASSERT_TRUE(::SetCurrentDirectoryW(WideOf(storage.Path()).c_str()));
                // Just the two characters such as `C:`, with no backslash. Read as `C:\`, they
                // would mean the drive's root instead of the storage, which is why a journal there
                // is looked for below.
                arguments.push_back(drive);
                break;
        }
        // The mask follows the root, so a row with `*.zip` passes the storage's path first and the
        // mask second.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::ostringstream out;
        std::ostringstream err;
        // Runs in this process, so the current folder set above applies to it, and both streams
        // are caught as text.
        const int status = RunCommandLineTool(arguments, out, err);
        ::SetCurrentDirectoryW(previous);

        EXPECT_EQ(status, c.status) << err.str();
        EXPECT_EQ(out.str(), Joined(c.lines));
        // Comparing the maps catches a changed content as well as an added or a missing name. The
        // tool's own folder at the root is not in the listing, so a journal there is no
        // difference. Attributes are not compared.
        EXPECT_EQ(storage.Files(), expected);
        if (!driveRootHadJournal) {
            // INVALID_FILE_ATTRIBUTES is what the call gives for a path that does not exist.
            EXPECT_EQ(::GetFileAttributesW(driveRoot.c_str()), INVALID_FILE_ATTRIBUTES)
                << "a journal at the drive's root";
        }
    }
}

// The file that the first pass rewrote holds the archive's name, which a second pass finds: a
// device name never makes a pass recover the same path again and journal a change of nothing.
TEST(WindowsStorageTest, ASecondPassFindsTheArchiveWithADeviceName) {
    // The only archive is `aux.7z`, so the first pass must pick it, and the second must see that
    // name as an existing file.
    ExactStorage storage;
    ASSERT_TRUE(storage.Write("G/G.desktop", Entry("run G/old.7z")));
    ASSERT_TRUE(storage.Write("G/aux.7z"));
    std::ostringstream first;
    std::ostringstream err;
    ASSERT_EQ(RunCommandLineTool({storage.Path()}, first, err), 0) << err.str();
    // Files reads the disk anew and returns a temporary map. A missing key would give an empty
    // text there, which fails the comparison and touches no file.
    EXPECT_EQ(storage.Files()["G/G.desktop"], Entry("run G/aux.7z"));
    std::ostringstream second;
    EXPECT_EQ(RunCommandLineTool({storage.Path()}, second, err), 0) << err.str();
    // The whole output is compared, so even one more "Wrong path" line would fail.
    EXPECT_EQ(second.str(), "Processing \"G\"...OK\nNothing to recover\n");
    std::ostringstream history;
    EXPECT_EQ(RunCommandLineTool({"--history", storage.Path()}, history, err), 0);
    const std::string passes = history.str();
    // After two runs the history must still be a single line: the first pass has its entry, and
    // the second, which changed nothing, adds none.
    EXPECT_EQ(std::count(passes.begin(), passes.end(), '\n'), 1) << passes;
}

// An undo takes a pass back by the same exact names: "Bros." gets its own text again, and
// "Bros" beside it keeps its own.
TEST(WindowsStorageTest, AnUndoRestoresEachFileByItsExactName) {
    // With the trailing dot dropped, "Bros." and "Bros" would be one folder. Their launchers and
    // archives differ, so a mix-up in either direction shows in the final comparison.
    ExactStorage storage;
    ASSERT_TRUE(storage.Write("Bros./Bros.desktop", Entry("run Bros./old.7z")));
    ASSERT_TRUE(storage.Write("Bros./b1.7z"));
    ASSERT_TRUE(storage.Write("Bros/Bros.desktop", Entry("run Bros/old.7z")));
    ASSERT_TRUE(storage.Write("Bros/b2.7z"));
    const auto before = storage.Files();
    std::ostringstream out;
    std::ostringstream err;
    // The pass gets the root in its extended form, while the undo below gets the plain one. The
    // undo must therefore find the journal of the same storage under another spelling.
    ASSERT_EQ(RunCommandLineTool({"\\\\?\\" + storage.Path()}, out, err), 0) << err.str();
    // Makes sure that the pass changed something; otherwise an undo that did nothing would satisfy
    // the last check.
    ASSERT_EQ(storage.Files()["Bros./Bros.desktop"], Entry("run Bros./b1.7z"));
    std::ostringstream undo;
    EXPECT_EQ(RunCommandLineTool({"--undo", storage.Path()}, undo, err), 0) << err.str();
    EXPECT_EQ(undo.str().find("left"), std::string::npos) << undo.str();
    // Compares the full listing, so both launchers need their old text and the archives must still
    // be there.
    EXPECT_EQ(storage.Files(), before);
}

// A launcher that another program holds open without sharing cannot be read: that is told with
// the system's cause and ends the run with status 1, never taken for a launcher without an Exec
// value; with --keep-going the pass goes on to the next folder.
TEST(WindowsStorageTest, ALockedLauncherIsToldAsOneThatCannotBeRead) {
    // `laterFolderChanged` tells whether folder "B", which comes after the locked "A", is reached
    // and its launcher rewritten.
    struct LockCase {
        std::vector<std::string> options;
        bool laterFolderChanged;
    };
    for (const LockCase& c : {LockCase{{}, false}, LockCase{{"--keep-going"}, true}}) {
        // The options are empty in the first case, so front() may be called only after the check.
        SCOPED_TRACE(c.options.empty() ? "alone" : c.options.front());
        ExactStorage storage;
        ASSERT_TRUE(storage.Write("A/A.desktop", Entry("run A/old.7z")));
        ASSERT_TRUE(storage.Write("A/new.7z"));
        ASSERT_TRUE(storage.Write("B/B.desktop", Entry("run B/old.7z")));
        ASSERT_TRUE(storage.Write("B/new.7z"));
        // Read before the lock is taken: while it is held, Files could not open the launcher
        // either and would record its marker text instead of the content.
        std::map<std::string, std::string> expected = storage.Files();
        if (c.laterFolderChanged) {
            expected["B/B.desktop"] = Entry("run B/new.7z");
        }
        // Share mode 0 refuses each further open, even for reading, until the handle is closed.
        // That has to happen before the listing is compared and before the storage removes its
        // files.
        const HANDLE lock =
            ::CreateFileW(WideOf(storage.Path() + "A\\A.desktop").c_str(), GENERIC_READ, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        // Here the option stands before the root, unlike the mask in the table of cases.
        std::vector<std::string> arguments = c.options;
        arguments.push_back(storage.Path());
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCommandLineTool(arguments, out, err);
        ::CloseHandle(lock);

        // The status is 1 in both cases: going on to "B" and repairing it does not hide the
        // failure at "A".
        EXPECT_EQ(status, 1) << err.str();
        const std::string text = out.str();
        // The searched text stops after the colon and blank, because the system's own cause
        // follows there and its wording is not fixed.
        EXPECT_NE(text.find("Processing \"A\"...\n  desktop entry file cannot be read: "
                            "\"A\\A.desktop\": "),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("path entry in Exec value not found"), std::string::npos) << text;
        // Without `--keep-going` the run must end at "A", so "B" may not even be announced.
        EXPECT_EQ(text.find("Processing \"B\"") != std::string::npos, c.laterFolderChanged) << text;
        // The launcher in "A" must keep its stale path in both cases; only "B" may differ, and
        // only with `--keep-going`.
        EXPECT_EQ(storage.Files(), expected);
    }
}

}  // namespace
}  // namespace tarnwick
