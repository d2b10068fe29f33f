/*
 * Runs whole recovery passes over temporary storages and checks both the log lines and the text
 * left in the desktop entry files. A test lays out game folders, starts a pass and compares; the
 * Pass helper returns the log of one run, while a test that needs the log after an exception keeps
 * its own. Second passes over the same storage show that a repair lasts. A seeded random test adds
 * combinations of names and values that the written-out cases do not list.
 */
#include "recovery/RecoveryPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "LogLines.h"
#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "recovery/IniFile.h"
#include "text/Exception.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// Gives the whole file text, so that a comparison after a pass also notices a change to a key
// other than Exec.
std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nName=Game\nExec=" + exec + "\nType=Application\n";
}

// Takes every write permission away (on Windows: sets the read-only attribute), or gives it back.
void SetWritable(const std::string& path, bool writable) {
    namespace fs = std::filesystem;
    // Giving back the owner's bit is enough for the owner to write again; the group and others
    // bits taken away below are not restored.
    fs::permissions(path, fs::perms::owner_write,
                    writable ? fs::perm_options::add : fs::perm_options::remove);
    if (!writable) {
        fs::permissions(path, fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

// Hides the folder made at `path`: Linux takes a name that starts with "." for hidden, Windows
// needs the attribute.
void Hide([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
    // A fatal assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN)) << path;
#endif
}

// Each call has its own log, so the lines of two passes never mix. An exception goes through to
// the caller, and the lines gathered until then are lost.
Lines Pass(const std::string& root, RecoveryMode mode = RecoveryMode::Repair) {
    RecordingLog log;
    RunRecoveryPass(root, "*.7z", log, mode);
    return log.lines;
}

TEST(RecoveryPassTest, EmptyStorageHasNothingToRecover) {
    TempFolder storage;
    // A pass over no folders still ends with its summary, which is then the only line.
    EXPECT_EQ(Pass(storage.Path()), Lines{"Nothing to recover"});
}

// A storage that cannot be listed is an error with its cause, never an empty storage.
TEST(RecoveryPassTest, UnreadableStorageEndsThePassWithItsCause) {
    TempFolder storage;
    // A file stands where the second case expects a folder: with a delimiter after its name,
    // listing it fails for another reason than listing a missing one.
    storage.Write("plain.desktop", "");
    const struct {
        const char* name;
        std::string root;
        std::string cause;
    } cases[] = {
        {"missing", storage.Path() + "missing" + PathDelim, "No such file or directory"},
        {"a file", storage.Path() + "plain.desktop" + PathDelim, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        try {
            RunRecoveryPass(c.root, "*.7z", log);
            // This records a failure without leaving the test, so the log is still compared and
            // the next case still runs.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "cannot read the games storage \"" + c.root + "\": " + c.cause);
        }
        // The pass logs the failure before the exception leaves it. The log line carries the root,
        // the exception carries the root and the cause, and no summary follows.
        EXPECT_EQ(log.lines, Lines{"  games storage cannot be read: \"" + c.root + "\""});
    }
}

TEST(RecoveryPassTest, PassesOverFilesHiddenFoldersAndDotEntries) {
    TempFolder storage;
    // None of these may produce a line: a plain file, a desktop entry lying directly in the
    // storage although its path is stale, and a hidden folder that would get at least its own line
    // if it were visited.
    storage.Write("readme.txt", "");
    storage.Write("Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write(".hidden/.hidden.desktop", Entry("runner .hidden/old.7z"));
    storage.Write(".hidden/new.7z", "");
    Hide(storage.Path() + ".hidden");
    EXPECT_EQ(Pass(storage.Path()), Lines{"Nothing to recover"});
}

#ifndef _WIN32
// Only "." and ".." are no game folders; a name may end in "." where the system allows it.
TEST(RecoveryPassTest, FolderWhoseNameEndsInADotIsAGameFolder) {
    TempFolder storage;
    // The dot that ends the folder name starts an empty extension. Replacing it leaves a single
    // dot in the file name, just as "Alpha." gives "Alpha.desktop".
    storage.Write("Super Mario Bros./Super Mario Bros.desktop",
                  Entry("runner \"Super Mario Bros./smb-v1.7z\""));
    storage.Write("Super Mario Bros./smb-v2.7z", "");
    EXPECT_EQ(Pass(storage.Path()),
              (Lines{"Processing \"Super Mario Bros.\"...",
                     "Wrong path in Exec command: \"Super Mario Bros./smb-v1.7z\"",
                     "  changed to: \"Super Mario Bros./smb-v2.7z\"", "1 path(es) recovered"}));
    EXPECT_EQ(storage.Read("Super Mario Bros./Super Mario Bros.desktop"),
              Entry("runner \"Super Mario Bros./smb-v2.7z\""));
}
#endif

TEST(RecoveryPassTest, LogsEveryFolderInNameOrderAndCountsRewrites) {
    TempFolder storage;
    // The folders are made out of order and delta is in lower case, because sorting must ignore
    // letter case: by plain byte order delta would come last, after Link.
    storage.Write("delta/delta.desktop", Entry("runner delta/old.7z"));
    storage.Write("delta/d.7z", "");
    storage.Write("Bravo/Bravo.desktop", Entry("runner Bravo/b.7z"));
    storage.Write("Bravo/b.7z", "");
    storage.MakeFolder("Charlie");
    // Cutting the folder name at its last dot gives Arena.desktop, and that file is used although
    // one with the whole name lies beside it. Only the first holds a stale path, so a mix-up would
    // show as a missing rewrite.
    storage.Write("Arena.Gold/Arena.desktop", Entry("runner Arena.Gold/old.7z"));
    storage.Write("Arena.Gold/Arena.Gold.desktop", Entry("runner Arena.Gold/a.7z"));
    storage.Write("Arena.Gold/a.7z", "");
    storage.Write("Echo/Echo.desktop", Entry("runner --menu"));
    storage.Write("Foxtrot/Foxtrot.desktop", Entry("runner Foxtrot/old.7z"));
    storage.Write("Foxtrot/old.zip", "");
#ifndef _WIN32
    // A link to a folder counts as a folder of its own name.
    ASSERT_EQ(::symlink("Bravo", (storage.Path() + "Link").c_str()), 0);
#endif

    // The summary counts rewrites, not stale paths: Arena.Gold and delta make two, while Foxtrot's
    // old.zip does not match the mask and leaves its path as it was. The link leads to Bravo's
    // files, none of which is called Link.desktop.
    Lines expected = {
        "Processing \"Arena.Gold\"...",
        "Wrong path in Exec command: \"Arena.Gold/old.7z\"",
        "  changed to: \"Arena.Gold/a.7z\"",
        "Processing \"Bravo\"...OK",
        "Processing \"Charlie\"...",
        "  desktop entry not found: \"Charlie/Charlie.desktop\"",
        "Processing \"delta\"...",
        "Wrong path in Exec command: \"delta/old.7z\"",
        "  changed to: \"delta/d.7z\"",
        "Processing \"Echo\"...",
        "  path entry in Exec value not found: \"runner --menu\"",
        "Processing \"Foxtrot\"...",
        "Wrong path in Exec command: \"Foxtrot/old.7z\"",
        "  game archive not found",
        "Processing \"Link\"...",
        "  desktop entry not found: \"Link/Link.desktop\"",
        "2 path(es) recovered",
    };
#ifdef _WIN32
    // Windows has no link in this storage, so the two lines before the summary go and the summary
    // stays last.
    expected.erase(expected.end() - 3, expected.end() - 1);
#endif
    EXPECT_EQ(Pass(storage.Path()), NativeLogLines(expected));
    // The file named after the whole folder name is not the desktop entry file.
    EXPECT_EQ(storage.Read("Arena.Gold/Arena.Gold.desktop"), Entry("runner Arena.Gold/a.7z"));

    // A folder in order takes one line, which moves the indices: Arena.Gold is 0, Bravo 1, Charlie
    // 2 and 3, delta 4. Folders that could not be repaired are logged again but do not count as
    // recovered.
    const Lines second = Pass(storage.Path());
    EXPECT_EQ(second[0], "Processing \"Arena.Gold\"...OK");
    EXPECT_EQ(second[4], "Processing \"delta\"...OK");
    EXPECT_EQ(second.back(), "Nothing to recover");
}

TEST(RecoveryPassTest, DryRunCountsWhatWouldBeRecoveredAndWritesNothing) {
    TempFolder storage;
    for (const std::string game : {"Alpha", "Bravo", "Charlie"}) {
        storage.Write(game + "/" + game + ".desktop", Entry("runner " + game + "/old.7z"));
        storage.Write(game + "/new.7z", "");
    }
    const Lines lines = Pass(storage.Path(), RecoveryMode::DryRun);
    EXPECT_EQ(lines.back(), "3 path(es) would be recovered");
    // A folder with a stale path takes three lines, so index 2 is the change for Alpha, the first
    // in name order.
    EXPECT_EQ(lines[2], NativeLogLine("  would change to: \"Alpha/new.7z\""));
    EXPECT_EQ(storage.Read("Bravo/Bravo.desktop"), Entry("runner Bravo/old.7z"));
    // The real pass still finds three stale paths, which shows that the dry run left the other two
    // files alone as well.
    EXPECT_EQ(Pass(storage.Path()).back(), "3 path(es) recovered");
}

TEST(RecoveryPassTest, RelativeAndAbsoluteRootsReachTheSameFiles) {
    TempFolder storage;
    storage.Write("games/Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("games/Alpha/new.7z", "");
    // Starting the absolute pass from an unrelated directory makes sure that it does not find the
    // files through the working directory.
    TempFolder elsewhere;
    const std::string games = std::string("games") + PathDelim;
    const std::filesystem::path previous = std::filesystem::current_path();

    std::filesystem::current_path(elsewhere.Path());
    // This one is a dry run so that the path is still stale when the relative pass comes.
    const Lines absolute = Pass(storage.Path() + games, RecoveryMode::DryRun);
    std::filesystem::current_path(storage.Path());
    const Lines relative = Pass(games);
    // The working directory belongs to the whole process, so it goes back before the checks.
    // Windows also refuses to delete a folder while it is the working directory.
    std::filesystem::current_path(previous);

    EXPECT_EQ(absolute.back(), "1 path(es) would be recovered");
    EXPECT_EQ(relative.back(), "1 path(es) recovered");
    EXPECT_EQ(storage.Read("games/Alpha/Alpha.desktop"), Entry("runner Alpha/new.7z"));
}

TEST(RecoveryPassTest, FailedWriteEndsThePassWithoutSummary) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    // The returned path serves twice: to lock the file and to build the expected message.
    const std::string locked = storage.Write("Bravo/Bravo.desktop", Entry("runner Bravo/old.7z"));
    storage.Write("Bravo/new.7z", "");
    storage.Write("Charlie/Charlie.desktop", Entry("runner Charlie/old.7z"));
    storage.Write("Charlie/new.7z", "");
    SetWritable(locked, false);

    RecordingLog log;
    // Folders are repaired one after another, so Alpha is already written when Bravo fails, and
    // Charlie is not reached. Bravo gets no "changed to" line, because nothing was changed.
    EXPECT_THROW(RunRecoveryPass(storage.Path(), "*.7z", log), EIniFileException);
    EXPECT_EQ(log.lines,
              NativeLogLines(
                  {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                   "  changed to: \"Alpha/new.7z\"", "Processing \"Bravo\"...",
                   "Wrong path in Exec command: \"Bravo/old.7z\"",
                   "  pass stopped: Unable to write to " + locked + ": the file is read-only"}));
    EXPECT_EQ(storage.Read("Bravo/Bravo.desktop"), Entry("runner Bravo/old.7z"));
    EXPECT_EQ(storage.Read("Charlie/Charlie.desktop"), Entry("runner Charlie/old.7z"));
    // The listing would show any extra file that the failed write had left beside the launcher.
    EXPECT_EQ(storage.Listing("Bravo"), "Bravo.desktop new.7z");

    // Once the file may be written again, the next pass goes through.
    SetWritable(locked, true);
    // Two and not three: Alpha was repaired by the pass that stopped and is in order now.
    EXPECT_EQ(Pass(storage.Path()).back(), "2 path(es) recovered");
}

// Generated folder names, archive names and Exec values: a rewrite changes no byte outside the
// token, and the next pass finds every rewritten folder OK.
TEST(RecoveryPassTest, RewritesAreConfinedToTheTokenAndHoldOnTheNextPass) {
    // The fixed seed makes a failure repeatable. The distribution's mapping is up to the standard
    // library, so another library may draw another mix.
    std::mt19937 random(20261215);
    const auto pick = [&](const std::vector<std::string>& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
    };
    const std::vector<std::string> names = {"Alpha",        "My Game", "Arena.Gold", "a",
                                            "Zeta 2",       "100%",    "Game (USA)", "x=y",
                                            "\xC3\x84rger", "dash-"};
    const std::vector<std::string> archives = {"new.7z", "new game.7z", "50% off.7z", "a&b.7z",
                                               "#1.7z",  "v1.0.7z",     "(disc).7z",  "~x.7z"};
    // Two of these heads open a double quote and leave it open across the path; the loop below
    // closes it.
    const std::vector<std::string> heads = {
        "", "runner ", "sh -c \"runner ", "env A=1 runner ", "runner --rom=", "/opt/", "runner \""};
    const std::vector<std::string> tails = {"", " --full", "\t-x", " \"%f\"", " --a=b"};

    int rewritten = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TempFolder storage;
        std::vector<std::string> folders;
        std::vector<std::string> values;
        for (int i = 0; i < 6; ++i) {
            // The index keeps the six folders of a round apart even when the same name is drawn
            // twice.
            const std::string folder = pick(names) + std::to_string(i);
            const std::string head = pick(heads);
            std::string tail = pick(tails);
            // The tails hold no quotes or a closed pair, so only the head decides: "runner \"" has
            // one quote and its value gets a closing one at the very end.
            if (std::count(head.begin(), head.end(), '"') % 2 != 0) {
                tail += "\"";
            }
            const std::string value = head + folder + "/old.7z" + tail;
            // The launcher takes the whole folder name, so Arena.Gold in slot 0 gives
            // Arena.Gold0.desktop and not Arena.desktop.
            storage.Write(folder + "/" + folder + ".desktop", Entry(value));
            storage.Write(folder + "/" + pick(archives), "");
            folders.push_back(folder);
            values.push_back(value);
        }

        RecordingLog log;
        RunRecoveryPass(storage.Path(), "*.7z", log);

        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::string after = storage.Read(folders[i] + "/" + folders[i] + ".desktop");
            // Six is the length of the searched text, its line break included, so the value starts
            // right after the equals sign.
            const std::size_t execAt = after.find("\nExec=") + 6;
            const std::string exec = after.substr(execAt, after.find('\n', execAt) - execAt);
            // The file is rebuilt around the value just read; any difference must therefore lie
            // outside that value.
            EXPECT_EQ(after, Entry(exec)) << "a byte outside the Exec value changed";
            const std::string& before = values[i];
            const std::size_t at = before.find(folders[i] + "/old.7z");
            const std::string prefix = before.substr(0, at);
            // Seven is the length of "/old.7z", so the suffix starts right behind the old path.
            const std::string suffix = before.substr(at + folders[i].size() + 7);
            // The size check stops prefix and suffix from sharing characters. With "runner " and "
            // --full", the value "runner --full" would pass the first two tests, but its 13
            // characters are fewer than 7 + 7.
            EXPECT_TRUE(exec.starts_with(prefix) && exec.ends_with(suffix) &&
                        exec.size() >= prefix.size() + suffix.size())
                << before << " became " << exec;
        }

        RecordingLog second;
        RunRecoveryPass(storage.Path(), "*.7z", second);
        for (std::size_t i = 0; i < log.lines.size(); ++i) {
            if (log.lines[i].starts_with("  changed to: ")) {
                ++rewritten;
                // The folder's own line came two lines before the change.
                const std::string& folderLine = log.lines[i - 2];
                // The first pass ended this line at the dots because details followed; with the
                // path repaired, the same line must now end in OK.
                EXPECT_NE(std::find(second.lines.begin(), second.lines.end(), folderLine + "OK"),
                          second.lines.end())
                    << folderLine;
            }
        }
        EXPECT_EQ(second.lines.back(), "Nothing to recover");
    }
    // The generated mix has to reach the rewriting path, or the checks above prove nothing.
    EXPECT_GT(rewritten, 40);
}

}  // namespace
}  // namespace tarnwick
