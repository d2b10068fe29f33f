/*
 * Checks how the command line is sorted into an action, arguments for the window and a problem
 * text, and what the program prints in answer. One table drives ReadLaunchOptions through each
 * action. The help text is then compared with the manual page through the shared tables
 * kWindowButtons and kWindowKeys, so a row added to a table has to reach both texts.
 */
#include "app/LaunchOptions.h"

#include "ManPage.h"
#include "app/HelpTable.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Action = LaunchOptions::Action;

// One command line and the answer expected for it. An empty `problem` means that no usage error is
// expected.
struct OptionCase {
    std::vector<AnsiString> given;
    Action action;
    std::vector<AnsiString> arguments;  // what is left for the window
    const char* problem;
};

// The first option that settles the matter wins: "--version --help" shows the version, "--help
// --bogus" shows the help, and "--bogus --help" is an error. Options are taken wherever they stand
// before "--", so "/games *.zip -h" shows the help and opens no window.
TEST(LaunchOptionsTest, OptionsAreAnsweredAndTheRestGoesToTheWindow) {
    const OptionCase cases[] = {
        {{}, Action::OpenWindow, {}, ""},
        {{"/games", "*.zip"}, Action::OpenWindow, {"/games", "*.zip"}, ""},
        {{"--help"}, Action::ShowHelp, {}, ""},
        {{"-h"}, Action::ShowHelp, {}, ""},
        {{"/games", "--version"}, Action::ShowVersion, {"/games"}, ""},
        {{"--version", "--help"}, Action::ShowVersion, {}, ""},
        {{"--help", "--bogus"}, Action::ShowHelp, {}, ""},
        // After "--" an option is a root path like any other.
        {{"--", "--help"}, Action::OpenWindow, {"--help"}, ""},
        {{"--", "-x", "--"}, Action::OpenWindow, {"-x", "--"}, ""},
        {{"/games", "--", "*.zip"}, Action::OpenWindow, {"/games", "*.zip"}, ""},
        // A lone "-" is no option; "/?" of other systems is a path here.
        {std::vector<AnsiString>{"-", "*.7z"}, Action::OpenWindow, {"-", "*.7z"}, ""},
        {std::vector<AnsiString>{"/?"}, Action::OpenWindow, {"/?"}, ""},
        // A mask is a file name pattern.
        {{"/games", "sub/*.7z"},
         Action::UsageError,
         {"/games", "sub/*.7z"},
         "the file mask 'sub/*.7z' holds a folder; it may hold no '/', '\\' or ':'"},
        {{"/games", "..\\*.7z"},
         Action::UsageError,
         {"/games", "..\\*.7z"},
         "the file mask '..\\*.7z' holds a folder; it may hold no '/', '\\' or ':'"},
        {{"--bogus", "--help"}, Action::UsageError, {}, "unknown option '--bogus'"},
        {{"/games", "-x"}, Action::UsageError, {"/games"}, "unknown option '-x'"},
        // Options anywhere before "--", in GNU forms.
        {{"/games", "*.zip", "-h"}, Action::ShowHelp, {}, ""},
        {{"--help", "--version"}, Action::ShowHelp, {}, ""},
        {{"--help=yes"}, Action::UsageError, {}, "option '--help' takes no value"},
        {{"--version=1"}, Action::UsageError, {}, "option '--version' takes no value"},
        {{"--root=/games"}, Action::UsageError, {}, "unknown option '--root=/games'"},
        {{"--", "-h", "*.zip"}, Action::OpenWindow, {"-h", "*.zip"}, ""},
        // A third argument is the window's to ignore.
        {{"/games", "*.zip", "extra"}, Action::OpenWindow, {"/games", "*.zip", "extra"}, ""},
    };
    for (const OptionCase& c : cases) {
        const LaunchOptions options = ReadLaunchOptions(c.given);
        std::string given;
        for (const AnsiString& argument : c.given) {
            given += argument + " ";
        }
        // A failure in a row then shows its command line; the joined text serves no other purpose.
        SCOPED_TRACE(given);
        EXPECT_EQ(options.action, c.action);
        // Arguments matter when a window opens. Rows with another action may list some, as
        // {"/games"} beside ShowVersion, but these are not compared.
        if (c.action == Action::OpenWindow) {
            EXPECT_EQ(options.arguments, c.arguments);
        }
        EXPECT_EQ(options.problem, c.problem);
    }
}

TEST(LaunchOptionsTest, TextsNameTheProgramAndEndInALineFeed) {
    // A search backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the usage line.
    EXPECT_EQ(LaunchHelpText().rfind("Usage: tarnwick [RootPath] [FileMask]\n", 0), 0u);
    EXPECT_NE(LaunchHelpText().find("--version"), std::string::npos);
    EXPECT_EQ(LaunchVersionText(), std::string("tarnwick ") + TARNWICK_VERSION + "\n");
    EXPECT_EQ(LaunchUsageErrorText("unknown option '-x'"),
              "tarnwick: unknown option '-x'\nTry 'tarnwick --help' for more information.\n");
}

// The manual page lists the buttons and keys that --help lists, in the same order.
TEST(LaunchOptionsTest, HelpAndManualPageListTheSameButtonsAndKeys) {
    const std::string page = std::string(TARNWICK_MAN_PAGES) + "/tarnwick.1";
    std::vector<std::string> buttons;
    for (const HelpTableRow& button : kWindowButtons) {
        buttons.push_back(button.name);
    }
    std::vector<std::string> keys;
    for (const HelpTableRow& key : kWindowKeys) {
        keys.push_back(key.name);
    }
    // Whole lists are compared, so a missing, extra or misplaced entry on the page fails, not just
    // a misspelt one.
    EXPECT_EQ(ManEntries(page, ".SS Buttons"), buttons);
    EXPECT_EQ(ManEntries(page, ".SS Keys"), keys);

    const std::string help = LaunchHelpText();
    // The search starts at the buttons' heading, so that a name in the text above it cannot count
    // as an entry.
    std::size_t from = help.find("\nButtons:\n");
    ASSERT_NE(from, std::string::npos);
    for (const std::vector<std::string>* names : {&buttons, &keys}) {
        for (const std::string& name : *names) {
            // The line feed and two blanks before the name demand an entry at the start of a line,
            // not a mention within a description.
            const std::size_t at = help.find("\n  " + name, from);
            EXPECT_NE(at, std::string::npos) << name;
            // Going on behind the last match enforces the order, with the keys after the buttons.
            // After a miss the position stays, so one absent name does not make those after it
            // fail too.
            from = at == std::string::npos ? from : at + 1;
        }
    }
    // The keys the reports of new users missed.
    for (const char* key : {"Ctrl+O", "Ctrl+Z", "Escape", "Enter", "Ctrl+Q"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
    // Every line fits a terminal of 80 columns.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // The size is in bytes, so a character of several bytes counts for more than the column it
        // fills.
        EXPECT_LE(line.size(), 79u) << line;
    }
}

}  // namespace
}  // namespace tarnwick
