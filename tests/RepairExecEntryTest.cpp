/*
 * Exercises the repair of one game folder at a time: the path in the Exec value is looked up, and
 * if its file is gone, the first archive that matches the mask takes its place. A table of cases
 * drives two tests, one for the first run and one for a second run over the rewritten values. The
 * other tests cover dry runs, read-only files and launchers with several Exec lines. Each test
 * lays out its files, opens a StorageRoot on them and passes its address in the context, so the
 * root has to live as long as the context is used.
 */
#include "recovery/RepairExecEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogLines.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "platform/StorageRoot.h"
#include "recovery/ActivityLogSink.h"

namespace tarnwick {
namespace {

// One game folder with its launcher, and what must come out of the repair. The two members with
// defaults stand last, so that a case can leave them out of its braces.
struct RepairCase {
    const char* name;
    // The value as it stands in the file, with its escapes. The log shows the path decoded:
    // "100%%/old.7z" here appears there as "100%/old.7z".
    std::string exec;
    std::vector<std::string> files;  // created in the game folder, "/" makes sub-folders
    // Equal to exec in each case whose result is false: a value that is not rewritten must stay as
    // it is, including its delimiters and quotes.
    std::string newExec;             // the Exec value afterwards
    // A value in which no path was found or recognised gives one line. A stale path gives two, the
    // old path and then what became of it. A path in order is written as the single entry "OK",
    // which the test treats specially.
    std::vector<std::string> lines;  // the log after the folder's own line
    // False stands both for a path in order and for one that could not be repaired; only the lines
    // tell the two apart.
    bool result;
    std::string folder = "Alpha";
    // Limits the files that may replace a stale path, not the file that the value already names:
    // "Alpha/old game.iso" is in order under "*.7z" because it exists. When it does not exist, the
    // same quoted text is not recognised as a path.
    std::string mask = "*.7z";
};

// Exec stands between other keys, so a rewrite that ran into the following line would show when
// the whole file is compared.
std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\nIcon=game\n";
}

// Repairs the folder and adds its lines to `log` as the activity log renders them; true when
// the value was (or in a dry run would be) rewritten.
bool Repair(const std::string& folder, const std::string& desktopEntry,
            const RecoveryContext& context, RecordingLog& log) {
    const FolderOutcome outcome = RepairExecEntry(folder, desktopEntry, context);
    // For a path in order, OK is joined to the last line of the log. The caller must therefore
    // have added the folder's line already; RecordingLog drops an extension when it holds no line.
    AddFolderDetails(outcome, false, log);
    // The other kinds count as not rewritten, among them a refused name, a failed write and a dry
    // run that foresees a failure.
    return outcome.kind == Outcome::Changed || outcome.kind == Outcome::WouldChange;
}

const std::vector<RepairCase>& Cases() {
    // How a new name is written depends on the name and on its place. A blank makes a bare path
    // quoted, as in "Alpha/new game.7z", and a path already in its own quotes keeps them. Inside a
    // command for a shell the same blank would split the path into two words, so the repair is
    // refused. A percent sign is doubled in the file and single in the log. A dollar sign or a
    // backquote is refused even for a bare path, because quotes alone do not take away its
    // meaning.
    static const std::vector<RepairCase> cases = {
        {"token followed by arguments",
         "runner Alpha/old.7z --full",
         {"new.7z"},
         "runner Alpha/new.7z --full",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"token at the end",
         "runner Alpha/old.7z",
         {"new.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"path present", "runner Alpha/new.7z", {"new.7z"}, "runner Alpha/new.7z", {"OK"}, false},
        {"letter case of the folder counts",
         "runner alpha/old.7z",
         {"new.7z"},
         "runner alpha/old.7z",
         {"  path entry in Exec value not found: \"runner alpha/old.7z\""},
         false},
#ifdef _WIN32
        {"letter case of the file is ignored",
         "runner Alpha/NEW.7Z",
         {"new.7z"},
         "runner Alpha/NEW.7Z",
         {"OK"},
         false},
#else
        {"letter case of the file counts",
         "runner Alpha/NEW.7z",
         {"new.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/NEW.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
#endif
        {"empty value", "", {"new.7z"}, "", {"  path entry in Exec value not found: \"\""}, false},
        {"folder name without a path",
         "runner Alpha",
         {"new.7z"},
         "runner Alpha",
         {"  path entry in Exec value not found: \"runner Alpha\""},
         false},
        {"backslash delimiter",
         "runner Alpha\\old.7z",
         {"new.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"backslash delimiter of a present file",
         "runner Alpha\\game.7z",
         {"game.7z"},
         "runner Alpha\\game.7z",
         {"OK"},
         false},
#ifdef _WIN32
        {"backslash before n is a delimiter",
         "runner Alpha\\new.7z",
         {"new.7z"},
         "runner Alpha\\new.7z",
         {"OK"},
         false},
#else
        // The desktop reads "\n" as a line break and "\s" as a blank, whatever files exist.
        {"key-file line break in the path",
         "runner Alpha\\new.7z",
         {"new.7z"},
         "runner Alpha\\new.7z",
         {"  path entry in Exec value not recognised: \"runner Alpha\\new.7z\""},
         false},
        {"key-file blank in the path",
         "runner Raw\\sp.7z",
         {"sp.7z"},
         "runner Raw\\sp.7z",
         {"  path entry in Exec value not recognised: \"runner Raw\\sp.7z\""},
         false,
         "Raw"},
        {"key-file line break after the path",
         "runner Alpha/old.7z\\n--full",
         {"new.7z"},
         "runner Alpha/new.7z\\n--full",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"key-file blank after the path",
         "runner Alpha/old.7z\\s--full",
         {"new.7z"},
         "runner Alpha/new.7z\\s--full",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"escaped blank and hash of a present file",
         "runner Omega/\\\\#2\\\\ final.7z",
         {"#2 final.7z"},
         "runner Omega/\\\\#2\\\\ final.7z",
         {"OK"},
         false,
         "Omega"},
        {"escaped blank and hash of a stale path",
         "runner Omega/\\\\#2\\\\ final.7z --x",
         {"new.7z"},
         "runner Omega/new.7z --x",
         {"Wrong path in Exec command: \"Omega/#2 final.7z\"", "  changed to: \"Omega/new.7z\""},
         true,
         "Omega"},
        {"new name that is not UTF-8",
         "runner Alpha/old.7z",
         {"n\xFF.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/n\xFF.7z\""},
         false},
        {"field code glued to the path",
         "runner Fc/old.7z%u --x",
         {"new.7z"},
         "runner Fc/new.7z%u --x",
         {"Wrong path in Exec command: \"Fc/old.7z\"", "  changed to: \"Fc/new.7z\""},
         true,
         "Fc"},
#endif
        {"folder in its Desktop Entry spelling",
         "runner 100%%/old.7z",
         {"new.7z"},
         "runner 100%%/new.7z",
         {"Wrong path in Exec command: \"100%/old.7z\"", "  changed to: \"100%/new.7z\""},
         true,
         "100%"},
        {"absolute path keeps its head",
         "runner /mnt/games/Alpha/old.7z",
         {"new.7z"},
         "runner /mnt/games/Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"token with a sub-folder",
         "runner Alpha/disc1/game.7z",
         {"new.7z", "disc1/a.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/disc1/game.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"first archive in name order",
         "runner Alpha/old.7z",
         {"c.7z", "B.7z", "b.7z", "d.7z"},
         "runner Alpha/B.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/B.7z\""},
         true},
        {"hidden archive counts",
         "runner Alpha/old.7z",
         {"z.7z", ".hidden.7z"},
         "runner Alpha/.hidden.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/.hidden.7z\""},
         true},
        {"folders matching the mask are passed over",
         "runner Alpha/old.bin",
         {"dir.bin/x", "zz.bin"},
         "runner Alpha/zz.bin",
         {"Wrong path in Exec command: \"Alpha/old.bin\"", "  changed to: \"Alpha/zz.bin\""},
         true,
         "Alpha",
         "*.bin"},
        {"no archive",
         "runner Alpha/old.7z --full",
         {"readme.txt", "old.zip"},
         "runner Alpha/old.7z --full",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  game archive not found"},
         false},
        {"wildcards in a token are literal",
         "runner Alpha/*.7z",
         {"new.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/*.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"folder name inside the launcher's name",
         "Alpha-runner Alpha/old.7z",
         {"new.7z"},
         "Alpha-runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"folder name inside an option",
         "runner --config=Alpha.cfg Alpha/old.7z",
         {"new.7z"},
         "runner --config=Alpha.cfg Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"path as an option's value",
         "runner --rom=Alpha/old.7z",
         {"new.7z"},
         "runner --rom=Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"tab ends a token",
         "runner Alpha/old.7z\t--full",
         {"new.7z"},
         "runner Alpha/new.7z\t--full",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"quoted folder with a blank",
         "runner \"My Game/old.7z\"",
         {"new.7z"},
         "runner \"My Game/new.7z\"",
         {"Wrong path in Exec command: \"My Game/old.7z\"", "  changed to: \"My Game/new.7z\""},
         true,
         "My Game"},
#ifdef _WIN32
        {"unquoted folder with a blank",
         "runner My Game/old.7z",
         {"new.7z"},
         "runner \"My Game/new.7z\"",
         {"Wrong path in Exec command: \"My Game/old.7z\"", "  changed to: \"My Game/new.7z\""},
         true,
         "My Game"},
#else
        // The desktop launches "runner", "My" and "Game/old.7z".
        {"unquoted folder with a blank",
         "runner My Game/old.7z",
         {"new.7z"},
         "runner My Game/old.7z",
         {"  path entry in Exec value not recognised: \"runner My Game/old.7z\""},
         false,
         "My Game"},
#endif
        {"new archive with a blank is quoted",
         "runner Alpha/old.7z",
         {"new game.7z"},
         "runner \"Alpha/new game.7z\"",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new game.7z\""},
         true},
        {"reserved characters are quoted",
         "runner Alpha/old.7z -f",
         {"Game (USA) & more.7z"},
         "runner \"Alpha/Game (USA) & more.7z\" -f",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  changed to: \"Alpha/Game (USA) & more.7z\""},
         true},
        {"percent is doubled",
         "runner Alpha/old.7z",
         {"100% Juice.7z"},
         "runner \"Alpha/100%% Juice.7z\"",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/100% Juice.7z\""},
         true},
        {"doubled percent reads as one",
         "runner \"Alpha/100%% Juice.7z\"",
         {"100% Juice.7z"},
         "runner \"Alpha/100%% Juice.7z\"",
         {"OK"},
         false},
        {"doubled percent of a stale path",
         "runner Alpha/50%%.7z",
         {"new.7z"},
         "runner Alpha/new.7z",
         {"Wrong path in Exec command: \"Alpha/50%.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"command for a shell",
         "sh -c \"runner Alpha/old.7z --full\"",
         {"new.7z"},
         "sh -c \"runner Alpha/new.7z --full\"",
         {"Wrong path in Exec command: \"Alpha/old.7z\"", "  changed to: \"Alpha/new.7z\""},
         true},
        {"command for a shell, path present",
         "sh -c \"runner Alpha/new.7z --full\"",
         {"new.7z"},
         "sh -c \"runner Alpha/new.7z --full\"",
         {"OK"},
         false},
        {"quoted path with a blank that names a file",
         "runner \"Alpha/old game.iso\" --x",
         {"old game.iso", "new.7z"},
         "runner \"Alpha/old game.iso\" --x",
         {"OK"},
         false},
        {"quoted run that matches nothing",
         "runner \"Alpha/old game.iso\" --x",
         {"new.7z"},
         "runner \"Alpha/old game.iso\" --x",
         {"  path entry in Exec value not recognised: \"runner \"Alpha/old game.iso\" --x\""},
         false},
        {"single quotes for a shell",
         "sh -c 'runner Alpha/old.7z'",
         {"new.7z"},
         "sh -c 'runner Alpha/old.7z'",
         {"  path entry in Exec value not recognised: \"sh -c 'runner Alpha/old.7z'\""},
         false},
        {"blank in a new name inside a shell command",
         "sh -c \"runner Alpha/old.7z --full\"",
         {"new game.7z"},
         "sh -c \"runner Alpha/old.7z --full\"",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/new game.7z\""},
         false},
#ifndef _WIN32
        // Names that Windows does not allow.
        {"newline in a new name",
         "runner Alpha/old.7z",
         {"new\nType=Evil.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/new\\x0aType=Evil.7z\""},
         false},
        {"double quote in a new name",
         "runner Alpha/old.7z",
         {"a\"b.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/a\"b.7z\""},
         false},
#endif
        {"backquote in a new name",
         "runner Alpha/old.7z",
         {"a`id`.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/a`id`.7z\""},
         false},
        {"dollar in a new name",
         "runner Alpha/old.7z",
         {"$HOME.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/$HOME.7z\""},
         false},
#ifndef _WIN32
        // On Windows "\\" is the delimiter, never part of a name.
        {"backslash in a new name",
         "runner Alpha/old.7z",
         {"a\\b.7z"},
         "runner Alpha/old.7z",
         {"Wrong path in Exec command: \"Alpha/old.7z\"",
          "  game archive name cannot be written safely: \"Alpha/a\\b.7z\""},
         false},
#endif
        {"non-ASCII names pass through",
         "runner \xC3\x84lpha/alt.7z",
         {"neu \xC3\xA4.7z"},
         "runner \"\xC3\x84lpha/neu \xC3\xA4.7z\"",
         {"Wrong path in Exec command: \"\xC3\x84lpha/alt.7z\"",
          "  changed to: \"\xC3\x84lpha/neu \xC3\xA4.7z\""},
         true,
         "\xC3\x84lpha"},
    };
    // The vector is static, so references to its cases stay valid after the call.
    return cases;
}

// Lays out the case's game folder; gives the storage-relative path of its desktop entry file.
std::string MakeGameFolder(const TempFolder& storage, const RepairCase& c) {
    // None of the table's folder names has a dot, so the whole name and the name cut at its last
    // dot lead to the same file. The path uses the platform's delimiter because it goes to
    // RepairExecEntry as well.
    const std::string desktopEntry = c.folder + PathDelim + c.folder + ".desktop";
    storage.Write(desktopEntry, Entry(c.exec));
    for (const std::string& file : c.files) {
        // The files are empty: the cases depend on which names exist, not on contents. An entry
        // such as "dir.bin/x" is there for its folder, which matches "*.bin" and sorts before
        // zz.bin but must not be chosen.
        storage.Write(c.folder + "/" + file, "");
    }
    return desktopEntry;
}

TEST(RepairExecEntryTest, HandlesEachShapeOfExecValue) {
    for (const RepairCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new storage for each case keeps the archives of one case from being picked in the
        // next, since nearly the same folder name is used throughout.
        TempFolder storage;
        const std::string desktopEntry = MakeGameFolder(storage, c);
        RecordingLog log;
        // The folder's line comes from outside the repair, so the test adds it first; OK is then
        // joined to it.
        log.Add("Processing \"" + c.folder + "\"...");
        const StorageRoot root(storage.Path());
        // The context keeps a pointer to the root, which is why the root is a named local declared
        // before it.
        const RecoveryContext context{storage.Path(), c.mask, RecoveryMode::Repair, &root};

        // A wrong result does not end the case, so the log and the file are still compared and
        // show what happened instead.
        EXPECT_EQ(Repair(c.folder, desktopEntry, context, log), c.result);

        std::vector<std::string> expected = {"Processing \"" + c.folder + "\"..."};
        // A path in order adds no line of its own, so the expected log stays one line long and
        // that line grows.
        if (c.lines == std::vector<std::string>{"OK"}) {
            expected.front() += "OK";
        } else {
            expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        }
        EXPECT_EQ(log.lines, NativeLogLines(expected));
        // The whole file is compared, which also proves that a refused repair left nothing half
        // written.
        EXPECT_EQ(storage.Read(desktopEntry), Entry(c.newExec));
    }
}

// A value that a pass has rewritten is found in order by the next pass.
TEST(RepairExecEntryTest, RewrittenValuesAreOkOnTheNextCheck) {
    for (const RepairCase& c : Cases()) {
        // Values that were not rewritten have nothing to confirm: they were either in order from
        // the start or would be refused again.
        if (!c.result) {
            continue;
        }
        SCOPED_TRACE(c.name);
        TempFolder storage;
        const std::string desktopEntry = MakeGameFolder(storage, c);
        RecordingLog log;
        const StorageRoot root(storage.Path());
        const RecoveryContext context{storage.Path(), c.mask, RecoveryMode::Repair, &root};
        // Without a first rewrite the second check would tell nothing, so a failure here ends the
        // test, including the cases still to come.
        ASSERT_TRUE(Repair(c.folder, desktopEntry, context, log));
        // This drops the lines of the first run and leaves one for OK to be joined to.
        log.lines = {"Processing"};
        // The second check has to read back what the first one wrote. For "runner \"Alpha/100%%
        // Juice.7z\"" it must take off the quotes and halve the percent sign to find the file 100%
        // Juice.7z. If reading and writing disagreed, the launcher would be reported as broken
        // again on the next pass.
        EXPECT_FALSE(Repair(c.folder, desktopEntry, context, log));
        EXPECT_EQ(log.lines, std::vector<std::string>{"ProcessingOK"});
    }
}

TEST(RepairExecEntryTest, DryRunReportsTheChangeAndWritesNothing) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    RecordingLog log;
    log.Add("Processing \"Alpha\"...");
    const StorageRoot root(storage.Path());
    // Only the mode differs from a real repair; the folder, the mask and the root are given in the
    // same way.
    const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::DryRun, &root};

    // True although nothing is written, since the helper counts a change that would be made like
    // one that was made.
    EXPECT_TRUE(Repair("Alpha", std::string("Alpha") + PathDelim + "Alpha.desktop", context, log));
    EXPECT_EQ(log.lines, NativeLogLines({"Processing \"Alpha\"...",
                                         "Wrong path in Exec command: \"Alpha/old.7z\"",
                                         "  would change to: \"Alpha/new.7z\""}));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), Entry("runner Alpha/old.7z"));
}

// A launcher named after the whole folder name is the one a dry run judges writable.
TEST(RepairExecEntryTest, DryRunOfALauncherNamedAfterTheWholeNameWouldChange) {
    TempFolder storage;
    // The folder name holds a dot before its last word. Cutting there gives Dr.desktop, which is
    // not created, so the launcher can only be found by the whole name.
    storage.Write("Dr. Mario/Dr. Mario.desktop", Entry("runner \"Dr. Mario/old.7z\""));
    storage.Write("Dr. Mario/new.7z", "");
    const StorageRoot root(storage.Path());
    const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::DryRun, &root};

    // The path passed in is the cut one, as replacing the extension of the folder name yields it.
    // The repair turns to the other file by itself and reports that in desktopEntryByFullName.
    const FolderOutcome outcome =
        RepairExecEntry("Dr. Mario", std::string("Dr. Mario") + PathDelim + "Dr.desktop", context);
    EXPECT_EQ(outcome.kind, Outcome::WouldChange) << outcome.error;
    // The outcome's error must be empty too: a check for write permission on the path passed in
    // would meet a file that does not exist.
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.desktopEntryByFullName);
    EXPECT_EQ(storage.Read("Dr. Mario/Dr. Mario.desktop"), Entry("runner \"Dr. Mario/old.7z\""));
}

TEST(RepairExecEntryTest, FailedWriteIsTheOutcomeWithItsCauseAndKeepsTheFile) {
    TempFolder storage;
    // The full path is kept for taking the permissions away and for the expected message, which
    // names the file.
    const std::string path = storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    // No write permission at all; on Windows the read-only attribute.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const StorageRoot root(storage.Path());
    const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::Repair, &root};

    // At this level a failed write comes back as an outcome and nothing is thrown. The later tests
    // of the outcome rely on that, and so does a caller that wants to log the old path before it
    // stops.
    const FolderOutcome outcome =
        RepairExecEntry("Alpha", std::string("Alpha") + PathDelim + "Alpha.desktop", context);
    EXPECT_EQ(outcome.kind, Outcome::WriteFailed);
    EXPECT_EQ(outcome.error, "Unable to write to " + path + ": the file is read-only");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), Entry("runner Alpha/old.7z"));
    // Exactly these two names may remain; a temporary file left behind by the attempt would appear
    // in the list.
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop new.7z");
}

// A launcher holds more Exec lines than the one it launches: repeated keys and groups (the desktop
// launches the last) and the actions. Every one that names the same stale path changes with it,
// in one write; one that names another path stays.
TEST(RepairExecEntryTest, EveryExecNamingTheStalePathChangesInOneWrite) {
    // Each case is a complete launcher before and after, so line ends, blanks around the equals
    // sign and the order of groups are checked as well: "Exec = runner" keeps its blanks and the
    // CRLF file keeps its CRLF.
    const struct {
        const char* name;
        std::string before;
        std::string after;
        // Holds the names of action groups only, in file order. A repeated Exec of the main group
        // changes too but is not listed, which is why those cases expect an empty list.
        std::vector<std::string> actions;  // the actions changed along
    } cases[] = {
        {"action with the same path",
         "[Desktop Entry]\nExec=runner Alpha/old.7z\nActions=Big;\n\n"
         "[Desktop Action Big]\nName=Big\nExec=runner Alpha/old.7z --big\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\nActions=Big;\n\n"
         "[Desktop Action Big]\nName=Big\nExec=runner Alpha/new.7z --big\n",
         {"Big"}},
        {"action with another path",
         "[Desktop Entry]\nExec=runner Alpha/old.7z\n[Desktop Action Disc2]\n"
         "Exec=runner Alpha/disc2.7z\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\n[Desktop Action Disc2]\n"
         "Exec=runner Alpha/disc2.7z\n",
         {}},
        {"quoted action",
         "[Desktop Entry]\nExec=runner Alpha/old.7z\n[Desktop Action Q]\n"
         "Exec=runner \"Alpha/old.7z\" -q\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\n[Desktop Action Q]\n"
         "Exec=runner \"Alpha/new.7z\" -q\n",
         {"Q"}},
        {"two actions, CRLF",
         "[Desktop Entry]\r\nExec=runner Alpha/old.7z\r\n[Desktop Action One]\r\n"
         "Exec=runner Alpha/old.7z 1\r\n[Desktop Action Two]\r\nExec = runner Alpha/old.7z 2\r\n",
         "[Desktop Entry]\r\nExec=runner Alpha/new.7z\r\n[Desktop Action One]\r\n"
         "Exec=runner Alpha/new.7z 1\r\n[Desktop Action Two]\r\nExec = runner Alpha/new.7z 2\r\n",
         {"One", "Two"}},
        {"repeated key: the last is launched, both change",
         "[Desktop Entry]\nExec=runner Alpha/old.7z\nExec=runner Alpha/old.7z --last\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\nExec=runner Alpha/new.7z --last\n",
         {}},
        {"repeated key with another path first",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\nExec=runner Alpha/old.7z\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\nExec=runner Alpha/new.7z\n",
         {}},
        {"repeated group",
         "[Desktop Entry]\nExec=runner Alpha/old.7z\n[Desktop Entry]\nExec=runner Alpha/old.7z "
         "-2\n",
         "[Desktop Entry]\nExec=runner Alpha/new.7z\n[Desktop Entry]\nExec=runner Alpha/new.7z "
         "-2\n",
         {}},
        {"translated and other keys stay",
         "[Desktop Entry]\nTryExec=Alpha/old.7z\nExec[de]=runner Alpha/old.7z\n"
         "Exec=runner Alpha/old.7z\n",
         "[Desktop Entry]\nTryExec=Alpha/old.7z\nExec[de]=runner Alpha/old.7z\n"
         "Exec=runner Alpha/new.7z\n",
         {}},
    };
    // Other lines are compared with the stale path, not checked for existence: Alpha/disc2.7z is
    // missing as well, yet its action stays. The comparison is by path and not by text, so the
    // quoted action changes along and keeps its quotes. TryExec and Exec[de] stay even though they
    // hold the stale path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        storage.Write("Alpha/Alpha.desktop", c.before);
        // This is the only archive in each case, so the new path is the same throughout and the
        // cases differ only in their launchers.
        storage.Write("Alpha/new.7z", "");
        const StorageRoot root(storage.Path());
        const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::Repair, &root};

        const FolderOutcome outcome =
            RepairExecEntry("Alpha", std::string("Alpha") + PathDelim + "Alpha.desktop", context);
        // In the case with another path first, the first Exec already names new.7z and the last
        // names old.7z. Judging by the first would give a path in order; the last one decides, so
        // the file has to change.
        EXPECT_EQ(outcome.kind, Outcome::Changed);
        EXPECT_EQ(outcome.actionsChanged, c.actions);
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), c.after);
        EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop new.7z");

        RecordingLog log;
        log.Add("Processing");
        AddFolderDetails(outcome, false, log);
        // The old and the new path are logged once, however many Exec lines changed with them.
        std::vector<std::string> expected = {"Processing",
                                             "Wrong path in Exec command: \"Alpha/old.7z\"",
                                             "  changed to: \"Alpha/new.7z\""};
        // Each changed action adds one line after the common ones, so "One" and "Two" make a log
        // of five lines.
        for (const std::string& action : c.actions) {
            expected.push_back("  also changed in action \"" + action + "\"");
        }
        EXPECT_EQ(log.lines, NativeLogLines(expected));
    }
}

// An action that cannot take the archive's name safely keeps the whole launcher as it is: no
// half-repaired file.
TEST(RepairExecEntryTest, AnActionThatCannotTakeTheNameKeepsTheFileWhole) {
    TempFolder storage;
    // The two lines need different treatment for the name "new game.7z". The main Exec could take
    // it by gaining quotes, but the action already has its path inside the quotes of a shell
    // command, where the blank would split it.
    const std::string before =
        "[Desktop Entry]\nExec=runner Alpha/old.7z\n[Desktop Action Sh]\n"
        "Exec=sh -c \"runner Alpha/old.7z --x\"\n";
    storage.Write("Alpha/Alpha.desktop", before);
    storage.Write("Alpha/new game.7z", "");
    const StorageRoot root(storage.Path());
    const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::Repair, &root};

    const FolderOutcome outcome =
        RepairExecEntry("Alpha", std::string("Alpha") + PathDelim + "Alpha.desktop", context);
    // The action's refusal decides for the whole file, although the main Exec alone would have
    // been repaired.
    EXPECT_EQ(outcome.kind, Outcome::UnsafeName);
    // No action may be reported as changed when the file was not written.
    EXPECT_TRUE(outcome.actionsChanged.empty());
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), before);
}

TEST(RepairExecEntryTest, DryRunTellsWhatWouldFail) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    // The write bits of owner, group and others all go, so that the file counts as read-only for a
    // dry run, which has to find this out without writing.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const StorageRoot root(storage.Path());
    const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::DryRun, &root};

    const FolderOutcome outcome =
        RepairExecEntry("Alpha", std::string("Alpha") + PathDelim + "Alpha.desktop", context);
    // A dry run has its own kind for this, distinct from the WriteFailed of a real repair, because
    // no write was tried.
    EXPECT_EQ(outcome.kind, Outcome::WouldFail);
    RecordingLog log;
    log.Add("Processing");
    AddFolderDetails(outcome, false, log);
    // The planned change is still shown, and the reason it would fail follows as a last line. That
    // line gives the cause without the file's path, unlike the error of a real write.
    EXPECT_EQ(log.lines,
              NativeLogLines({"Processing", "Wrong path in Exec command: \"Alpha/old.7z\"",
                              "  would change to: \"Alpha/new.7z\"",
                              "  would fail: the file is read-only"}));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), Entry("runner Alpha/old.7z"));
}

}  // namespace
}  // namespace tarnwick
