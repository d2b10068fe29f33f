/*
 * Tests the command-line tool at three levels: the option parse by itself, the whole tool called
 * inside the test process, and the built program run as a child process. Most tests fill a
 * temporary storage with launchers whose Exec line names an archive that is not there, run a pass,
 * a history or an undo, and compare exit status, output and the launchers afterwards. Tests that
 * depend on the rights or thread limits of an ordinary user run the tool through a helper that
 * hands its findings back as one string. A test that needs files builds its own storage, so the
 * tests do not rely on each other's order.
 */
#include "cli/CommandLineTool.h"

#include "cli/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ChildProcess.h"
#include "LogLines.h"
#include "ManPage.h"
#include "TempFolder.h"
#include "text/JsonText.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// What one call of the tool gave. The two streams are kept apart so that a test can also demand
// that one of them stayed empty.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Calls the tool inside the test process with string streams in place of the standard ones. The
// current folder, user and resource limits of the process therefore apply to the tool, which is
// how some tests below steer it. The arguments start after the program's name.
ToolRun RunTool(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLineTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

// Names an archive old.7z that the tests using this text do not create, so a pass finds the path
// wrong. What it is replaced with depends on the archive that a test puts beside the launcher and
// on the file mask.
const std::string kEntry = "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/old.7z\n";

// The output of a pass that logs `lines`, one after the other.
std::string Lines(const std::vector<std::string>& lines) {
    // The last line ends in a newline too, so the result can be compared with a whole output or,
    // through ends_with, with its tail.
    std::string out;
    for (const std::string& line : NativeLogLines(lines)) {
        out += line + "\n";
    }
    return out;
}

// One command line with the complete result expected of it: exit status and the full text of both
// streams.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the storage's path
    int status;
    std::string out;
    std::string err;
};

// The storage holds just a zip archive, so the outcome shows which mask was in force: the default
// finds nothing, "*.zip" finds Alpha/new.zip. The cases are dry runs, answers or refusals, which
// leave the launcher alone, so one storage serves them all.
TEST(CommandLineToolTest, ArgumentsSelectRootMaskAndMode) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.zip", "");
    // TempFolder's path ends in a delimiter. It is cut off here so that the cases can give the
    // root both without one, as "@", and with one, as "@/".
    const std::string root = storage.Path().substr(0, storage.Path().size() - 1);
    const std::string wouldZip =
        Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
               "  would change to: \"Alpha/new.zip\"", "1 path(es) would be recovered"});
    // A launcher whose archive is not found does not count as a failure: the case with the default
    // mask expects status 0.
    const std::string noArchive =
        Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
               "  game archive not found", "Nothing to recover"});
    const std::string usage = "Try 'tarnwick-cli --help' for more information.\n";
    // The root is named with the system's delimiter appended.
    const std::string missingDelimiter(1, PathDelim);

    // Status 2 goes with a refused command line, which leaves standard output empty and ends
    // standard error with the hint; status 1 goes with a storage that cannot be read. The rest
    // expect 0, an undo or a history without any journal included.
    const ArgumentCase cases[] = {
        {"version", {"--version"}, 0, "tarnwick-cli " TARNWICK_VERSION "\n", ""},
        {"unknown option",
         {"--force", "@"},
         2,
         "",
         "tarnwick-cli: unknown option '--force'\n" + usage},
        {"too many arguments",
         {"@", "*.zip", "extra"},
         2,
         "",
         "tarnwick-cli: too many arguments\n" + usage},
        {"jobs given", {"--jobs=3", "--dry-run", "@", "*.zip"}, 0, wouldZip, ""},
        {"jobs in the next argument", {"--jobs", "1", "--dry-run", "@", "*.zip"}, 0, wouldZip, ""},
        {"jobs not a number",
         {"--jobs=x", "@"},
         2,
         "",
         "tarnwick-cli: invalid number of jobs 'x' (1 to 256)\n" + usage},
        {"no jobs",
         {"--jobs=0", "@"},
         2,
         "",
         "tarnwick-cli: invalid number of jobs '0' (1 to 256)\n" + usage},
        {"too many jobs",
         {"--jobs=257", "@"},
         2,
         "",
         "tarnwick-cli: invalid number of jobs '257' (1 to 256)\n" + usage},
        {"jobs without a number",
         {"@", "--jobs"},
         2,
         "",
         "tarnwick-cli: option '--jobs' needs a number\n" + usage},
        {"default mask", {"--dry-run", "@"}, 0, noArchive, ""},
        {"mask given", {"--dry-run", "@", "*.zip"}, 0, wouldZip, ""},
        {"trailing delimiter kept", {"--dry-run", "@/", "*.zip"}, 0, wouldZip, ""},
        {"options after the root", {"@", "*.zip", "--dry-run"}, 0, wouldZip, ""},
        {"empty arguments count as none", {"--dry-run", "", "@", "", "*.zip"}, 0, wouldZip, ""},
        {"undo and history",
         {"--undo", "--history", "@"},
         2,
         "",
         "tarnwick-cli: --undo and --history do not go together\n" + usage},
        {"undo takes no mask",
         {"--undo", "@", "*.zip"},
         2,
         "",
         "tarnwick-cli: --undo takes no file mask\n" + usage},
        {"history and a dry run",
         {"--history", "--dry-run", "@"},
         2,
         "",
         "tarnwick-cli: --history and --dry-run do not go together\n" + usage},
        {"format in the next argument",
         {"--format", "json", "--undo", "@"},
         0,
         "{\"summary\":{\"undone\":null,\"restored\":0,\"left_alone\":0,\"exit_status\":0}}\n",
         ""},
        {"help in short", {"-h", "--bogus"}, 0, CommandLineUsageText(), ""},
        {"nothing to undo, in JSON",
         {"--undo", "--format=json", "@"},
         0,
         "{\"summary\":{\"undone\":null,\"restored\":0,\"left_alone\":0,\"exit_status\":0}}\n",
         ""},
        {"a mask that holds a folder",
         {"@", "sub/*.7z"},
         2,
         "",
         "tarnwick-cli: the file mask 'sub/*.7z' holds a folder; it may hold no '/', '\\' or "
         "':'\n" +
             usage},
        {"a mask that steps up",
         {"@", "..\\*.7z"},
         2,
         "",
         "tarnwick-cli: the file mask '..\\*.7z' holds a folder; it may hold no '/', '\\' or "
         "':'\n" +
             usage},
        {"no history, in JSON", {"--history", "--format=json", "@"}, 0, "", ""},
        {"nothing to undo", {"--undo", "@"}, 0, "Nothing to undo\n", ""},
        {"no history", {"--history", "@"}, 0, "No journaled pass\n", ""},
        {"end of options",
         {"--dry-run", "--", "--missing"},
         1,
         "  games storage cannot be read: \"--missing" + missingDelimiter + "\"\n",
         "tarnwick-cli: cannot read the games storage \"--missing" + missingDelimiter +
             "\": No such file or directory.\n"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the case itself is const and its "@" has to be replaced.
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument.front() == '@') {
                // Keeps what follows the "@": with the root "/tmp/t", "@" becomes "/tmp/t" and
                // "@/" becomes "/tmp/t/".
                argument = root + argument.substr(1);
            }
        }
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // Checked after each case, which also shows that the next one starts from the same
        // launcher.
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
    }
    // The unknown option after --help is not reported, since the answer is given as soon as --help
    // is read.
    const ToolRun help = RunTool({"--help", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarnwick-cli [OPTION]... [RootPath [FileMask]]\n"));
}

// What ReadCommandLineOptions made of a command line, in short: the action, then what differs
// from the defaults, then root and mask (with "/" for the delimiter); a usage error by its text.
std::string Described(const CommandLineOptions& options) {
    using Action = CommandLineOptions::Action;
    // The two answers and the usage error return at once, because root, mask and settings say
    // nothing more about them. The other actions go on to have their settings described.
    switch (options.action) {
        case Action::ShowHelp:
            return "help";
        case Action::ShowVersion:
            return "version";
        case Action::UsageError:
            return "usage error: " + options.problem;
        default:
            break;
    }
    // An action that is neither an undo nor a history is described as a pass.
    std::string text = options.action == Action::Undo      ? "undo"
                       : options.action == Action::History ? "history"
                                                           : "pass";
    // The words below are added in a fixed order, whatever the order on the command line, so the
    // expected texts list dry-run, keep-going, no-journal, jobs, json and wait in that order.
    const PassSettings& settings = options.settings;
    if (settings.Mode == RecoveryMode::DryRun) {
        text += " dry-run";
    }
    if (settings.KeepGoing) {
        text += " keep-going";
    }
    // This setting is on by default, so its word appears when it is off, unlike the two flags
    // above.
    if (!settings.KeepJournal) {
        text += " no-journal";
    }
    // A number of jobs equal to the default is left out. The cases that expect jobs=2, 3, 5 or 256
    // thus need a default other than these.
    if (settings.Jobs != kDefaultJobs) {
        text += " jobs=" + std::to_string(settings.Jobs);
    }
    if (options.format == CommandLineOptions::Format::Json) {
        text += " json";
    }
    // Zero stands for a command line without --wait and is left out. A bare --wait is read as -1,
    // and --wait=30 as 30.
    if (options.wait != 0) {
        text += " wait=" + std::to_string(static_cast<int>(options.wait));
    }
    std::string root = settings.RootPath;
    // Brings the delimiter to "/" so that one expected text fits each system. The parse has ended
    // the root with a delimiter by then: a given "g" is described as "root=g/". The mask is shown
    // as it was read.
    for (char& c : root) {
        c = c == PathDelim ? '/' : c;
    }
    return text + " root=" + root + " mask=" + settings.FileMask;
}

// A command line and the text that Described must make of it.
struct OptionsCase {
    std::vector<std::string> given;
    std::string read;  // Described
};

// Every option in each of its forms, the answers, and each problem, through the parse itself.
TEST(CommandLineToolTest, CommandLinesAreReadByGnuConventions) {
    // What the parse fills in where neither root nor mask is given: the current folder and "*.7z".
    const std::string defaults = " root=./ mask=*.7z";
    // Reading goes from the left, and the first answer or bad argument decides: "--wait= --help"
    // is a usage error, "--help --wait=" is help. Of a repeated option the last value holds, so
    // "--jobs=3 --jobs 5" gives 5. After --jobs, the argument "--dry-run" is not taken for its
    // value, so the number is missing; "g" is taken, and refused as a number.
    const OptionsCase cases[] = {
        {{}, "pass" + defaults},
        {{"g", "*.zip"}, "pass root=g/ mask=*.zip"},
        {{"g", "--dry-run", "*.zip"}, "pass dry-run root=g/ mask=*.zip"},
        {{"", "g", "", "*.zip"}, "pass root=g/ mask=*.zip"},
        {{"--", "--help", "-x"}, "pass root=--help/ mask=-x"},
        {{"-"}, "pass root=-/ mask=*.7z"},
        // Flags.
        {{"--dry-run"}, "pass dry-run" + defaults},
        {{"--keep-going"}, "pass keep-going" + defaults},
        {{"--no-journal"}, "pass no-journal" + defaults},
        {{"--undo"}, "undo" + defaults},
        {{"--history"}, "history" + defaults},
        {{"--dry-run", "--dry-run"}, "pass dry-run" + defaults},
        {{"--dry-run=yes"}, "usage error: option '--dry-run' takes no value"},
        {{"--undo=1"}, "usage error: option '--undo' takes no value"},
        {{"--help=x"}, "usage error: option '--help' takes no value"},
        // Values after "=" and in the next argument.
        {{"--jobs=3"}, "pass jobs=3" + defaults},
        {{"--jobs", "3"}, "pass jobs=3" + defaults},
        {{"--jobs=256"}, "pass jobs=256" + defaults},
        {{"--jobs=3", "--jobs", "5"}, "pass jobs=5" + defaults},
        {{"--format=json"}, "pass json" + defaults},
        {{"--format", "json"}, "pass json" + defaults},
        {{"--format=json", "--format", "text"}, "pass" + defaults},
        {{"--jobs"}, "usage error: option '--jobs' needs a number"},
        {{"--jobs", "--dry-run"}, "usage error: option '--jobs' needs a number"},
        {{"--jobs="}, "usage error: option '--jobs' needs a number"},
        {{"--jobs=x"}, "usage error: invalid number of jobs 'x' (1 to 256)"},
        {{"--jobs", "g"}, "usage error: invalid number of jobs 'g' (1 to 256)"},
        {{"--jobs=0"}, "usage error: invalid number of jobs '0' (1 to 256)"},
        {{"--jobs=257"}, "usage error: invalid number of jobs '257' (1 to 256)"},
        {{"--jobs=0003"}, "usage error: invalid number of jobs '0003' (1 to 256)"},
        {{"--format"}, "usage error: option '--format' needs a format: 'text' or 'json'"},
        {{"--format=xml"}, "usage error: unknown format 'xml'"},
        {{"--format", "xml"}, "usage error: unknown format 'xml'"},
        {{"--format", "JSON"}, "usage error: unknown format 'JSON'"},
        // --wait takes its value after "=" only: the next argument is the root path.
        {{"--wait"}, "pass wait=-1" + defaults},
        {{"--wait=30"}, "pass wait=30" + defaults},
        {{"--wait", "30"}, "pass wait=-1 root=30/ mask=*.7z"},
        {{"--wait=x"}, "usage error: invalid number of seconds 'x'"},
        {{"--wait=1234567"}, "usage error: invalid number of seconds '1234567'"},
        {{"--wait="}, "usage error: invalid number of seconds ''"},
        {{"--wait=30", "--wait="}, "usage error: invalid number of seconds ''"},
        {{"--wait=", "--help"}, "usage error: invalid number of seconds ''"},
        {{"--help", "--wait="}, "help"},
        {{"--", "--wait="}, "pass root=--wait=/ mask=*.7z"},
        {{"--jobs= 4"}, "usage error: invalid number of jobs ' 4' (1 to 256)"},
        // The answers: the first of them, over anything after it.
        {{"-h"}, "help"},
        {{"--help"}, "help"},
        {{"--version"}, "version"},
        {{"g", "--help", "--bogus"}, "help"},
        {{"--jobs", "3", "--help", "--history", "--undo"}, "help"},
        {{"--version", "--help"}, "version"},
        {{"--help", "--version"}, "help"},
        {{"--bogus", "--help"}, "usage error: unknown option '--bogus'"},
        {{"--", "--help"}, "pass root=--help/ mask=*.7z"},
        // Unknown options.
        {{"--force"}, "usage error: unknown option '--force'"},
        {{"--force=1", "g"}, "usage error: unknown option '--force=1'"},
        {{"-x"}, "usage error: unknown option '-x'"},
        {{"-n"}, "usage error: unknown option '-n'"},
        {{"--Dry-run"}, "usage error: unknown option '--Dry-run'"},
        {{"--dry"}, "usage error: unknown option '--dry'"},
        {{"/?"}, "pass root=/?/ mask=*.7z"},
        // Options that do not go together, and the arguments that a mode takes.
        {{"--undo", "--history"}, "usage error: --undo and --history do not go together"},
        {{"--history", "--undo"}, "usage error: --undo and --history do not go together"},
        {{"--history", "--dry-run"}, "usage error: --history and --dry-run do not go together"},
        {{"--dry-run", "--history"}, "usage error: --history and --dry-run do not go together"},
        {{"--history", "--no-journal"},
         "usage error: --history and --no-journal do not go together"},
        {{"--history", "--keep-going"},
         "usage error: --history and --keep-going do not go together"},
        {{"--history", "--jobs=2"}, "usage error: --history and --jobs do not go together"},
        {{"--history", "--wait"}, "usage error: --history and --wait do not go together"},
        {{"--undo", "--keep-going"}, "usage error: --undo and --keep-going do not go together"},
        {{"--undo", "g", "*.zip"}, "usage error: --undo takes no file mask"},
        {{"--history", "g", "*.zip"}, "usage error: --history takes no file mask"},
        {{"g", "*.zip", "extra"}, "usage error: too many arguments"},
        {{"g", "sub/*.7z"},
         "usage error: the file mask 'sub/*.7z' holds a folder; it may hold no '/', '\\' or ':'"},
        // What goes together.
        {{"--undo", "--dry-run", "--no-journal", "--wait=5", "--format", "json", "g"},
         "undo dry-run no-journal json wait=5 root=g/ mask=*.7z"},
        {{"--undo", "--jobs", "2", "g"}, "undo jobs=2 root=g/ mask=*.7z"},
        {{"--history", "--format=json", "g"}, "history json root=g/ mask=*.7z"},
        // A dry run previews the run of the same line.
        {{"--dry-run", "--keep-going", "--no-journal", "--jobs", "2", "--wait"},
         "pass dry-run keep-going no-journal jobs=2 wait=-1" + defaults},
    };
    for (const OptionsCase& c : cases) {
        std::string given;
        // The brackets keep empty arguments and blanks visible in a failure message: "", "g" is
        // shown as "[][g]".
        for (const std::string& argument : c.given) {
            given += "[" + argument + "]";
        }
        // The whole description is compared at once, so a setting that changed without being asked
        // for fails the case as well.
        EXPECT_EQ(Described(ReadCommandLineOptions(c.given)), c.read) << given;
    }
}

// Every option that --help names has its entry in the manual page.
TEST(CommandLineToolTest, TheManualPageDescribesEveryOptionOfTheUsage) {
    // Taken from the OPTIONS section of the manual page's source.
    const std::vector<std::string> entries =
        ManEntries(std::string(TARNWICK_MAN_PAGES) + "/tarnwick-cli.1", ".SH OPTIONS");
    // The usage text is the list to check against, so an option added there without an entry in
    // the manual page makes this test fail.
    std::istringstream usage(CommandLineUsageText());
    std::vector<std::string> options;
    for (std::string line; std::getline(usage, line);) {
        // An option's line: two blanks, then its names, each ending at a blank, "=", "[" or ",".
        if (!line.starts_with("  -")) {
            continue;
        }
        // Takes the names up to the first pair of blanks after them. In "  -h, --help  text" that
        // pair is at 12, so 10 characters from 2 on are taken: "-h, --help". Where no pair
        // follows, the rest of the line is taken.
        std::istringstream names(line.substr(2, line.find("  ", 2) - 2));
        for (std::string name; names >> name;) {
            // Cuts a name to the bare option: "-h," becomes "-h" and "--wait[=N]" becomes
            // "--wait". A name without any of these characters stays whole.
            options.push_back(name.substr(0, name.find_first_of("=[,")));
        }
    }
    // Makes sure that the scan above found the options. With an empty list, the loop after this
    // one would check nothing and still pass.
    for (const char* option : {"-h", "--help", "--jobs", "--wait", "--"}) {
        EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option;
    }
    for (const std::string& option : options) {
        bool found = false;
        for (const std::string& entry : entries) {
            std::istringstream words(entry);
            for (std::string word; words >> word;) {
                // The words of an entry are cut in the same way as the names in the usage, then
                // compared whole, so a longer option with the same beginning does not count as a
                // match.
                found = found || word.substr(0, word.find_first_of("=[,")) == option;
            }
        }
        EXPECT_TRUE(found) << option;
    }
}

// The program itself: its usage errors go to standard error as one line and the hint.
TEST(CommandLineToolTest, TheProgramAnswersAndRefusesAsItsParseDoes) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.zip", "");
    // Gives the program's path the system's own delimiters before it is started.
    const std::string cli = fs::path(TARNWICK_CLI).make_preferred().string();
#ifdef _WIN32
    // The program's standard output is a text stream on Windows, where each "\n" arrives as CR LF,
    // so the expected text is put in the same form.
    const auto text = [](const std::string& lines) {
        std::string crlf;
        for (const char c : lines) {
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return crlf;
    };
#else
    // Elsewhere line ends pass unchanged, and the expected text is used as it is.
    const auto text = [](const std::string& lines) { return lines; };
#endif
    EXPECT_EQ(RunProgram(cli, {"-h"}).out, text(CommandLineUsageText()));
    const ProgramRun version = RunProgram(cli, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, text(CommandLineVersionText()));
    // A conflict between options must give status 2 from the program as well, and its text must
    // not land on standard output.
    const ProgramRun conflict = RunProgram(cli, {"--history", "--dry-run", storage.Path()});
    EXPECT_EQ(conflict.status, 2);
    EXPECT_EQ(conflict.out, "");
    const ProgramRun json =
        RunProgram(cli, {"--format", "json", "--jobs", "2", "--dry-run", storage.Path(), "*.zip"});
    EXPECT_EQ(json.status, 0);
    // Looking for one field is enough here: it shows that --format and the mask reached the pass,
    // since the mask "*.zip" is what finds new.zip.
    EXPECT_NE(json.out.find("\"outcome\":\"would_change\""), std::string::npos) << json.out;
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
}

TEST(CommandLineToolTest, DefaultRootIsTheCurrentFolder) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    // The current folder belongs to the whole process. It is saved here and put back right after
    // the run, before the first expectation, so that other tests do not start in this storage.
    const fs::path previous = fs::current_path();
    fs::current_path(storage.Path());
    // Without arguments the root is "./" and the mask "*.7z", hence the 7z archive in this
    // storage.
    const ToolRun run = RunTool({});
    fs::current_path(previous);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  changed to: \"Alpha/new.7z\"", "1 path(es) recovered"}));
    // Just the archive's name in the Exec line changes; the other lines stay as they were.
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"),
              "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/new.7z\n");
}

// With no write permission left for anyone, the cause reported is "the file is read-only". A file
// that its owner may still write but the running user may not gives the system's "Permission
// denied" instead, as RefusedRightsAreToldWithTheirCause expects.
TEST(CommandLineToolTest, ReadOnlyEntryEndsThePassWithStatusOne) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    // No write permission at all; on Windows the read-only attribute.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const ToolRun run = RunTool({storage.Path()});
    EXPECT_EQ(run.status, 1);
    // The same text is expected twice: in the log after "pass stopped: ", and on standard error
    // after the program's name and with a full stop. The path in it is the full one that Write
    // returned.
    const std::string message = "Unable to write to " + path + ": the file is read-only";
    EXPECT_EQ(run.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  pass stopped: " + message}));
    EXPECT_EQ(run.err, "tarnwick-cli: " + message + ".\n");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
}

// The journal's way through the program: a pass, its history, a dry undo, the undo, and the
// exit status of an undo that leaves a file as it is.
TEST(CommandLineToolTest, PassHistoryAndUndo) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    storage.Write("Beta/Beta.desktop", "[Desktop Entry]\nExec=runner Beta/old.7z\n");
    storage.Write("Beta/new.7z", "");
    // The rest of the test works on the journal of this pass, so it stops here if the pass fails.
    ASSERT_EQ(RunTool({storage.Path()}).status, 0);
    // Kept as the state the pass left behind, which the undo compares the launcher with.
    const std::string repairedBeta = storage.Read("Beta/Beta.desktop");

    const ToolRun history = RunTool({"--history", storage.Path()});
    EXPECT_EQ(history.status, 0);
    // Together the two checks fix the output as 27 characters, whose text is not compared,
    // followed by exactly this ending. The 2 changes are the launchers of Alpha and Beta.
    EXPECT_EQ(history.out.size(), 27 + std::string("  pass  mask \"*.7z\"  2 change(s)\n").size());
    EXPECT_TRUE(history.out.ends_with("  pass  mask \"*.7z\"  2 change(s)\n")) << history.out;

    const ToolRun dry = RunTool({"--undo", "--dry-run", storage.Path()});
    EXPECT_EQ(dry.status, 0);
    // Only the tail is compared, as other output comes before it. Beta stands before Alpha because
    // an undo takes the changes of the pass in reverse.
    EXPECT_TRUE(dry.out.ends_with(
        Lines({"  would be restored: \"Beta/Beta.desktop\"",
               "  would be restored: \"Alpha/Alpha.desktop\"", "2 file(s) would be restored"})))
        << dry.out;
    EXPECT_EQ(storage.Read("Beta/Beta.desktop"), repairedBeta);

    // Imitates an edit made after the pass. The launcher no longer matches what the pass wrote, so
    // the undo has to leave it alone rather than lose the added line.
    storage.Write("Beta/Beta.desktop", repairedBeta + "Name=mine\n");
    const ToolRun undo = RunTool({"--undo", storage.Path()});
    // One file left as it is makes the status 1 even though the other was restored. The log tells
    // the reason, and standard error stays empty.
    EXPECT_EQ(undo.status, 1);
    EXPECT_TRUE(
        undo.out.ends_with(Lines({"  changed since the pass, left as it is: \"Beta/Beta.desktop\"",
                                  "  restored: \"Alpha/Alpha.desktop\"", "1 file(s) restored",
                                  "1 file(s) left as they are"})))
        << undo.out;
    EXPECT_EQ(undo.err, "");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
    EXPECT_EQ(storage.Read("Beta/Beta.desktop"), repairedBeta + "Name=mine\n");

    const ToolRun after = RunTool({"--history", storage.Path()});
    // The pass counts as undone although Beta was left alone, so the second undo below finds
    // nothing to do and does not come back to that file.
    EXPECT_NE(after.out.find("2 change(s)  undone\n"), std::string::npos) << after.out;
    EXPECT_EQ(RunTool({"--undo", storage.Path()}).out, "Nothing to undo\n");
}

// The JSON forms of the history and the undo, each line an object of its own.
TEST(CommandLineToolTest, HistoryAndUndoInJson) {
    // A name that is not valid UTF-8 where names are bytes; on Windows, whose names are
    // characters, one beyond ASCII.
#ifdef _WIN32
    const std::string name = "\xC3\x84rger";
#else
    // The byte C4 opens a two-byte sequence in UTF-8, but "r" cannot continue it, so this name
    // cannot stand in a JSON string as it is.
    const std::string name = "\xC4rger";
#endif
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    storage.Write(name + "/" + name + ".desktop",
                  "[Desktop Entry]\nExec=run " + name + "/old.7z\n");
    storage.Write(name + "/new.7z", "");
    // Both launchers must be repaired first, as the history and the undo below count 2 changes.
    ASSERT_EQ(RunTool({storage.Path()}).status, 0);
    // Parses each line by itself, so an object spread over several lines, or any other text
    // between the objects, makes the parse throw and the test fail.
    const auto objects = [](const std::string& out) {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    };

    const ToolRun history = RunTool({"--history", "--format=json", storage.Path()});
    EXPECT_EQ(history.status, 0);
    const auto journals = objects(history.out);
    // Stops the test before journals[0] is read if the history gave no journal, or more than one.
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0]["state"], "usable");
    EXPECT_EQ(journals[0]["kind"], "pass");
    EXPECT_EQ(journals[0]["mask"], "*.7z");
    EXPECT_EQ(journals[0]["changes"], 2);
    EXPECT_EQ(journals[0]["undone"], false);
    EXPECT_TRUE(journals[0]["problem"].is_null());

    const ToolRun undo = RunTool({"--undo", "--format=json", storage.Path()});
    EXPECT_EQ(undo.status, 0);
    const auto lines = objects(undo.out);
    // One line that names the journal being undone, one for each of the two launchers, and the
    // summary.
    ASSERT_EQ(lines.size(), 4u) << undo.out;
    // The journal's name from the history also identifies it in the first line of the undo and in
    // its summary.
    EXPECT_EQ(lines[0]["undoing"]["journal"], journals[0]["journal"]);
    EXPECT_EQ(lines[0]["undoing"]["changes"], 2);
    // Names are in the order the storage lists them; the undo goes newest first.
    EXPECT_EQ(lines[1]["outcome"], "restored");
#ifdef _WIN32
    EXPECT_EQ(lines[1]["path"], name + PathDelim + name + ".desktop");
#else
    // A path that is not valid UTF-8 is given under its own key, as Base64 of its bytes, so that
    // the exact name is not lost. The plain "path" is used for Alpha below.
    EXPECT_EQ(lines[1]["path_base64"], Base64(name + PathDelim + name + ".desktop"));
#endif
    EXPECT_EQ(lines[2]["path"], std::string("Alpha") + PathDelim + "Alpha.desktop");
    EXPECT_EQ(lines[3]["summary"]["undone"], journals[0]["journal"]);
    EXPECT_EQ(lines[3]["summary"]["restored"], 2);
    EXPECT_EQ(lines[3]["summary"]["exit_status"], 0);
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
}

// A pass that could not be undone later is refused before it writes its first launcher.
// --no-journal is the way to accept that, and --keep-going is not.
TEST(CommandLineToolTest, APassWithoutItsJournalChangesNothingUnlessAskedToGoWithout) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    // Where the journal's folder would go stands a file.
    storage.Write(".tarnwick/journal", "");

    // The journal's folder is named relative to the storage, with the system's delimiter.
    const std::string message = "cannot keep the undo journal: \".tarnwick" +
                                std::string(1, PathDelim) +
                                "journal\" is a link or no folder, and is not used";
    const ToolRun refused = RunTool({storage.Path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  pass stopped: " + message}));
    EXPECT_EQ(refused.err, "tarnwick-cli: " + message + ".\n");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
    // Going on past a file that cannot be written does not go on past a journal.
    EXPECT_EQ(RunTool({"--keep-going", storage.Path()}).status, 1);
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);

    // Without a journal the file that stands in its folder's place is no obstacle, and the same
    // pass goes through.
    const ToolRun without = RunTool({"--no-journal", storage.Path()});
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"),
              "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/new.7z\n");
    // The file in the journal's place is still there and still empty: it was neither replaced nor
    // written to.
    EXPECT_EQ(storage.Read(".tarnwick/journal"), "");
}

// Bravo, the launcher that cannot be written, stands between two that can, so the output shows
// that the pass went on after the failure.
TEST(CommandLineToolTest, KeepGoingTellsEachFailedWriteAndGoesOn) {
    TempFolder storage;
    for (const std::string folder : {"Alpha", "Bravo", "Charlie"}) {
        storage.Write(folder + "/" + folder + ".desktop",
                      "[Desktop Entry]\nExec=runner " + folder + "/old.7z\n");
        storage.Write(folder + "/new.7z", "");
    }
    // The full path with the system's delimiter, as the message about the failed write quotes it.
    const std::string locked = storage.Path() + "Bravo" + PathDelim + "Bravo.desktop";
    fs::permissions(locked,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const ToolRun run = RunTool({"--keep-going", storage.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  changed to: \"Alpha/new.7z\"", "Processing \"Bravo\"...",
                     "Wrong path in Exec command: \"Bravo/old.7z\"",
                     "  cannot write: Unable to write to " + locked + ": the file is read-only",
                     "Processing \"Charlie\"...", "Wrong path in Exec command: \"Charlie/old.7z\"",
                     "  changed to: \"Charlie/new.7z\"", "2 path(es) recovered",
                     "1 desktop entry file(s) could not be written"}));
    // Unlike a pass that stops, one that keeps going tells a failed write in its log and through
    // status 1, and leaves standard error empty.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(storage.Read("Bravo/Bravo.desktop"), "[Desktop Entry]\nExec=runner Bravo/old.7z\n");
    EXPECT_EQ(storage.Read("Charlie/Charlie.desktop"),
              "[Desktop Entry]\nExec=runner Charlie/new.7z\n");

    // A dry run tells the same failure ahead, and fails too.
    const ToolRun dry = RunTool({"--dry-run", storage.Path()});
    EXPECT_EQ(dry.status, 1);
    // The run above has repaired Alpha and Charlie, which are now OK. Bravo alone still needs a
    // change, and since that write would fail it counts as a failure and not as a path to recover:
    // 0 and 1.
    EXPECT_EQ(dry.out,
              Lines({"Processing \"Alpha\"...OK", "Processing \"Bravo\"...",
                     "Wrong path in Exec command: \"Bravo/old.7z\"",
                     "  would change to: \"Bravo/new.7z\"", "  would fail: the file is read-only",
                     "Processing \"Charlie\"...OK", "0 path(es) would be recovered",
                     "1 desktop entry file(s) would fail to be written"}));
}

// The last lines of a pass say what it recovered and what failed, in the text and in the
// JSON summary alike; "Nothing to recover" never stands beside a failure.
TEST(CommandLineToolTest, TheSummaryTellsWhatWasRecoveredAndWhatFailed) {
    // The dry runs are listed with and without --keep-going and expect the same lines: a preview
    // goes through the whole storage either way. The count of recovered paths is given even when
    // it is 0, as long as something failed.
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool alsoWritable;  // beside the launcher that cannot be written, one that can
        std::vector<std::string> summary;
        int status;
    } cases[] = {
        {"dry run, only a failure",
         {"--dry-run"},
         false,
         {"0 path(es) would be recovered", "1 desktop entry file(s) would fail to be written"},
         1},
        {"dry run going on, only a failure",
         {"--dry-run", "--keep-going"},
         false,
         {"0 path(es) would be recovered", "1 desktop entry file(s) would fail to be written"},
         1},
        {"dry run, a change and a failure",
         {"--dry-run"},
         true,
         {"1 path(es) would be recovered", "1 desktop entry file(s) would fail to be written"},
         1},
        {"dry run going on, a change and a failure",
         {"--dry-run", "--keep-going"},
         true,
         {"1 path(es) would be recovered", "1 desktop entry file(s) would fail to be written"},
         1},
        {"going on, only a failure",
         {"--keep-going"},
         false,
         {"0 path(es) recovered", "1 desktop entry file(s) could not be written"},
         1},
        {"going on, a change and a failure",
         {"--keep-going"},
         true,
         {"1 path(es) recovered", "1 desktop entry file(s) could not be written"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text and JSON each get a fresh storage, because the cases that are no dry run repair the
        // Alpha launcher, and the second run would then find nothing to recover in it.
        for (const bool json : {false, true}) {
            TempFolder storage;
            const std::string locked =
                storage.Write("Bravo/Bravo.desktop", "[Desktop Entry]\nExec=runner Bravo/old.7z\n");
            storage.Write("Bravo/new.7z", "");
            fs::permissions(
                locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            if (c.alsoWritable) {
                storage.Write("Alpha/Alpha.desktop", kEntry);
                storage.Write("Alpha/new.7z", "");
            }
            std::vector<std::string> arguments = c.options;
            if (json) {
                arguments.push_back("--format=json");
            }
            arguments.push_back(storage.Path());
            const ToolRun run = RunTool(arguments);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.err, "");
            if (json) {
                // Finds the start of the last line. The output ends in a newline, so the search
                // for the one before it starts at the second to last character: in "a\nb\n" it
                // finds position 1, and the line starts at 2. If there is a single line, npos + 1
                // is 0 and the whole output is taken.
                const std::string last =
                    run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
                const nlohmann::json summary = nlohmann::json::parse(last)["summary"];
                // The JSON summary carries the very lines that end the text output, in the same
                // order.
                EXPECT_EQ(summary["lines"], nlohmann::json(c.summary)) << last;
                EXPECT_EQ(summary["exit_status"], c.status);
            } else {
                EXPECT_TRUE(run.out.ends_with(Lines(c.summary))) << run.out;
                EXPECT_EQ(run.out.find("Nothing to recover"), std::string::npos) << run.out;
            }
        }
    }
}

// No storage is set up, because the format is refused while the command line is being read.
TEST(CommandLineToolTest, UnknownFormatIsAUsageError) {
    const ToolRun run = RunTool({"--format=xml"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "tarnwick-cli: unknown format 'xml'\n"
              "Try 'tarnwick-cli --help' for more information.\n");
}

#ifndef _WIN32
// Runs `body` as an unprivileged user (nobody), where the test runs as root, so that the rights
// of files and folders bind it; gives what `body` gave.
std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
    // An ordinary user is bound by the rights already, so the body runs directly in this process,
    // without a child.
    if (::geteuid() != 0) {
        return body();
    }
    // After the fork the child works on its own copy of the memory, so its result has to come back
    // as bytes through a pipe.
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: the extra groups and the group are given up first, because the
        // process no longer has the right to change them once it has given up the root user.
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        // If the change of user fails, the body is not run. The text sent instead matches none of
        // the expected results, so the test fails with the reason shown.
        const std::string result = dropped ? body() : "could not drop privileges";
        // The child then leaves through _exit, which runs no destructors or exit handlers. The
        // storage and the test framework's state, of which it holds copies, are thus left to the
        // parent.
        const bool sent = ::write(channel[1], result.data(), result.size()) ==
                          static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    // A read reports the end when no writing end of the pipe is open any more. The parent
    // therefore has to close its own before this loop, or it would wait forever.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    // The child is waited for after its output has been read. The other way round, a child with
    // more output than the pipe holds would block in its write while the parent waited for it to
    // end.
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// The threads of every process of the real user `uid`, which the system's limit of processes
// counts.
rlim_t TasksOf(uid_t uid) {
    rlim_t tasks = 0;
    DIR* proc = ::opendir("/proc");
    // Where there is no /proc the count is 0.
    if (proc == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        // Processes appear in /proc as folders whose names are all digits; the other entries are
        // passed over.
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream status("/proc/" + pid + "/status");
        std::string line;
        // Stays false if the process ended between the listing and the opening of its status file,
        // as no line can be read then, and the process is left out.
        bool ofUser = false;
        while (std::getline(status, line)) {
            if (line.rfind("Uid:", 0) == 0) {
                // The line holds several user numbers, the real one first. stoul skips the blanks
                // before it and stops after its digits, so "Uid:", a tab and "1000" give 1000,
                // whatever follows.
                ofUser = std::stoul(line.substr(4)) == uid;
            }
        }
        if (!ofUser) {
            continue;
        }
        // The task folder has one entry for each thread. It may be gone by now if the process has
        // ended, and then adds nothing.
        if (DIR* threads = ::opendir(("/proc/" + pid + "/task").c_str())) {
            while (const dirent* thread = ::readdir(threads)) {
                // Leaves out the entries "." and "..".
                tasks += thread->d_name[0] != '.' ? 1 : 0;
            }
            ::closedir(threads);
        }
    }
    ::closedir(proc);
    return tasks;
}

// The launcher of the game folder `name` of that test, naming `archive`.
std::string LauncherNaming(const std::string& name, const std::string& archive) {
    // LauncherNaming("G3", "old.7z") gives the two lines "[Desktop Entry]" and "Exec=runner
    // G3/old.7z". The storage and the expected contents are both built from it, so they cannot
    // drift apart.
    std::string text = "[Desktop Entry]\nExec=runner ";
    text += name;
    text += '/';
    text += archive;
    text += '\n';
    return text;
}

// Names the game folder and its launcher alike: G0 to G59 in the test below.
std::string GameName(int i) {
    std::string name = "G";
    name += std::to_string(i);
    return name;
}

// Where the system gives fewer threads than the jobs ask for, or none, the pass and its undo go
// on with those they have, or one at a time, and end as with one job.
TEST(CommandLineToolTest, APassGivenFewerThreadsThanItsJobsEndsAsWithOneJob) {
    TempFolder storage;
    // The tool may run here as another user than the one who makes the storage, and has to be able
    // to write in it.
    fs::permissions(storage.Path(), fs::perms::all);
    // Puts the storage in its starting state: 60 launchers that name a missing archive, each
    // beside the one that replaces it. It runs again for each limit, so that a round does not
    // depend on how the one before it ended.
    const auto makeStorage = [&] {
        for (int i = 0; i < 60; ++i) {
            const std::string name = GameName(i);
            storage.Write(name + "/" + name + ".desktop", LauncherNaming(name, "old.7z"));
            storage.Write(name + "/new.7z", "");
        }
        fs::permissions(storage.Path(), fs::perms::all, fs::perm_options::add);
        // The rights are opened for everything inside as well, so that the unprivileged user can
        // write launchers that the test's user has created.
        for (const auto& entry : fs::recursive_directory_iterator(storage.Path())) {
            fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
        }
    };
    makeStorage();
    // One job, without a limit on threads, gives the output that the limited dry runs must match.
    // A dry run serves because it leaves the storage as it is for the rounds below.
    const ToolRun reference = RunTool({"--jobs", "1", "--dry-run", storage.Path()});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Threads beyond those the user has: none, a few (fewer than the sharing and flush threads
    // of 16 jobs), and more than one pool's but fewer than all of them.
    for (const rlim_t more : {rlim_t{1}, rlim_t{4}, rlim_t{20}}) {
        SCOPED_TRACE(more);
        makeStorage();
        const std::string result = AsUnprivilegedUser([&] {
            // The system counts all threads of the user, not just those of this process, so the
            // extra ones are added to those that exist: with 7 running and 4 more allowed, the
            // limit is 11. It is worked out inside the body, where getuid already gives the user
            // that the threads will count for.
            const rlim_t limit = TasksOf(::getuid()) + more;
            const struct rlimit tasks = {limit, limit};
            // The text returned on failure differs from the expected result, so a round whose
            // limit could not be set does not pass unnoticed.
            if (::setrlimit(RLIMIT_NPROC, &tasks) != 0) {
                return std::string("no limit");
            }
            const ToolRun dry = RunTool({"--jobs", "16", "--dry-run", storage.Path()});
            const ToolRun run = RunTool({"--jobs", "16", storage.Path()});
            // The launchers are read between the pass and the undo, because the undo puts the old
            // contents back and the repaired ones could not be seen afterwards.
            std::string repaired;
            for (int i = 0; i < 60; ++i) {
                const std::string name = GameName(i);
                repaired += storage.Read(name + "/" + name + ".desktop");
            }
            const ToolRun undo = RunTool({"--undo", "--jobs", "16", storage.Path()});
            // Packs the three runs into one text, with "--" and "==" between the parts. The dry
            // run gives its whole output; the pass and the undo give status and standard error,
            // and the pass its repaired launchers too.
            return std::to_string(dry.status) + "\n" + dry.out + "--\n" + dry.err + "==\n" +
                   std::to_string(run.status) + "\n" + run.err + repaired + "==\n" +
                   std::to_string(undo.status) + "\n" + undo.err;
        });
        std::string repaired;
        for (int i = 0; i < 60; ++i) {
            repaired += LauncherNaming(GameName(i), "new.7z");
        }
        // After each status of the pass and the undo nothing stands for standard error, so any
        // message there makes the texts differ.
        EXPECT_EQ(result, "0\n" + reference.out + "--\n" + reference.err + "==\n0\n" +
                              repaired + "==\n0\n");
        // Seen from the test process after the undo, each launcher must name the missing archive
        // again.
        for (int i = 0; i < 60; ++i) {
            const std::string name = GameName(i);
            EXPECT_EQ(storage.Read(name + "/" + name + ".desktop"), LauncherNaming(name, "old.7z"));
        }
    }
}

// Rights refused by the system, each with the cause that the user reads.
TEST(CommandLineToolTest, RefusedRightsAreToldWithTheirCause) {
    TempFolder storage;
    // Leaves the storage itself open to the unprivileged user, so that a refusal comes from the
    // rights set on Alpha or its launcher.
    fs::permissions(storage.Path(), fs::perms::all);
    const std::string entry = "[Desktop Entry]\nExec=runner Alpha/old.7z\n";
    // The first case closes the launcher in an open folder, the second closes the folder around a
    // launcher open to all. The second shows that a writable file is not enough: the folder has to
    // be writable too, and the message then names the folder.
    const struct {
        const char* name;
        fs::perms folderRights;  // of the game folder Alpha
        fs::perms fileRights;    // of Alpha.desktop
        // In both texts "@" stands for the storage's path with its trailing delimiter, which is
        // known only when the test runs.
        std::string out;
        std::string err;
    } cases[] = {
        {"file not writable", fs::perms::all,
         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
         Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                "  pass stopped: Unable to write to @Alpha/Alpha.desktop: Permission denied"}),
         "tarnwick-cli: Unable to write to @Alpha/Alpha.desktop: Permission denied.\n"},
        {"folder not writable",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         fs::perms::all,
         Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                "  pass stopped: Unable to write to @Alpha/Alpha.desktop: the folder \"Alpha\" is "
                "not writable"}),
         "tarnwick-cli: Unable to write to @Alpha/Alpha.desktop: the folder \"Alpha\" is not "
         "writable.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = storage.Write("Alpha/Alpha.desktop", entry);
        storage.Write("Alpha/new.7z", "");
        // The rights are narrowed after both files are in place, as writing them needs an open
        // folder.
        fs::permissions(storage.Path() + "Alpha", c.folderRights);
        fs::permissions(path, c.fileRights);
        const std::string result = AsUnprivilegedUser([&] {
            const ToolRun run = RunTool({storage.Path()});
            return std::to_string(run.status) + "\n" + run.out + "--\n" + run.err;
        });
        std::string expected = "1\n" + c.out + "--\n" + c.err;
        // Replaces one "@" after another until none is found. The storage's path itself must
        // therefore hold no "@", or the loop would find it again.
        for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
            expected.replace(at, 1, storage.Path());
        }
        EXPECT_EQ(result, expected);
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), entry);
        // Opens the folder again so that the next case can write its files there.
        fs::permissions(storage.Path() + "Alpha", fs::perms::all);
    }
}

TEST(CommandLineToolTest, UnlistableStorageIsAnErrorWithItsCause) {
    TempFolder storage;
    fs::permissions(storage.Path(), fs::perms::all);
    // The storage is a folder inside the temporary one, so the temporary folder itself keeps its
    // open rights.
    storage.Write("games/Alpha/Alpha.desktop", kEntry);
    const std::string root = storage.Path() + "games/";
    // Group and others may pass through the folder but not list it, which is enough to make the
    // tool's listing fail with "Permission denied".
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const std::string result = AsUnprivilegedUser([&] {
        const ToolRun run = RunTool({root});
        return std::to_string(run.status) + "\n" + run.out + "--\n" + run.err;
    });
    // No game folder is processed: the log tells that the storage cannot be read, and standard
    // error adds the cause.
    EXPECT_EQ(result, "1\n  games storage cannot be read: \"" + root + "\"\n--\n" +
                          "tarnwick-cli: cannot read the games storage \"" + root +
                          "\": Permission denied.\n");
}
#endif

// Reads in binary mode, so line ends are compared as they are on disk. A file that cannot be
// opened gives an empty string, as an empty file does.
std::string ReadFile(const fs::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    std::string content;
    if (file != nullptr) {
        char buffer[4096];
        // Appends the count actually read, as the last block is usually shorter than the buffer; a
        // count of 0 ends the loop.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            content.append(buffer, got);
        }
        std::fclose(file);
    }
    return content;
}

// The output that the program gives for a pass over the sample storage. On Windows the log
// shows paths with "\", and standard output is text with CR LF line ends.
std::string ExpectedSampleOutput(const fs::path& golden) {
#ifdef _WIN32
    std::string expected;
    // Each "\n" becomes CR LF, so the file with the expected output has to be stored with bare LF
    // ends. A CR LF in it would come out as CR CR LF and match nothing.
    for (const char c : ReadFile(golden / "sample-pass-windows.txt")) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return expected;
#else
    return ReadFile(golden / "sample-pass.txt");
#endif
}

// The program itself over a copy of the sample storage: its whole output, and every file of the
// storage afterwards, against the expected ones.
TEST(CommandLineToolTest, SampleStoragePassMatchesTheExpectedOutputAndFiles) {
    TempFolder storage;
    const fs::path sample = TARNWICK_SAMPLE;
    const fs::path golden = TARNWICK_GOLDEN;
    // Into the folder as named without its trailing delimiter, with which the copy on Windows
    // would copy nothing.
    fs::copy(sample, fs::path(storage.Path()).parent_path(), fs::copy_options::recursive);

    // Only the root is given, so the pass runs with the default mask and settings.
    const ProgramRun run =
        RunProgram(fs::path(TARNWICK_CLI).make_preferred().string(), {storage.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ExpectedSampleOutput(golden));

    // Every file as the pass leaves it, the undo journal apart; after the undo, as it was.
    const auto compare = [&](const fs::path& changed) {
        // Written with an explicit iterator, because skipping a folder below needs a call on the
        // iterator itself, which a range-based loop would hide.
        for (auto it = fs::recursive_directory_iterator(storage.Path());
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path relative = fs::relative(it->path(), storage.Path());
            if (relative == ".tarnwick") {
                // Without this the walk would go on into the journal's folder, whose files have no
                // counterpart in the sample.
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) {
                // What is not a regular file has to be a folder that the sample has as well.
                EXPECT_TRUE(fs::is_directory(sample / relative)) << relative;
                continue;
            }
            // A file found in `changed` is expected as it is there, any other as it is in the
            // sample. The folder of expected results thus needs to hold just the files that the
            // pass changes.
            const fs::path expected =
                fs::exists(changed / relative) ? changed / relative : sample / relative;
            // Catches a file that the tool created in the storage and did not remove, such as a
            // temporary copy.
            EXPECT_TRUE(fs::exists(sample / relative)) << "left behind: " << relative;
            EXPECT_EQ(ReadFile(it->path()), ReadFile(expected)) << relative;
        }
    };
    compare(golden / "sample-after");
    // The journal has to be on disk at this point, since the undo is a separate run of the program
    // and knows of the pass through it.
    EXPECT_TRUE(fs::is_directory(storage.Path() + ".tarnwick/journal"));

    const ProgramRun undo =
        RunProgram(fs::path(TARNWICK_CLI).make_preferred().string(), {"--undo", storage.Path()});
    EXPECT_EQ(undo.status, 0) << undo.out;
    EXPECT_NE(undo.out.find("3 file(s) restored"), std::string::npos) << undo.out;
    // With the sample itself as `changed`, each file must again have its original contents.
    compare(sample);
}

}  // namespace
}  // namespace tarnwick
