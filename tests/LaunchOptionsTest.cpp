#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Action = LaunchOptions::Action;

struct OptionCase {
    std::vector<AnsiString> given;
    Action action;
    std::vector<AnsiString> arguments;  // what is left for the window
    const char* problem;
};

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
    };
    for (const OptionCase& c : cases) {
        const LaunchOptions options = ReadLaunchOptions(c.given);
        std::string given;
        for (const AnsiString& argument : c.given) {
            given += argument + " ";
        }
        SCOPED_TRACE(given);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::OpenWindow) {
            EXPECT_EQ(options.arguments, c.arguments);
        }
        EXPECT_EQ(options.problem, c.problem);
    }
}

TEST(LaunchOptionsTest, TextsNameTheProgramAndEndInALineFeed) {
    EXPECT_EQ(LaunchHelpText().rfind("Usage: tarnwick [RootPath] [FileMask]\n", 0), 0u);
    EXPECT_NE(LaunchHelpText().find("--version"), std::string::npos);
    EXPECT_EQ(LaunchVersionText(), std::string("tarnwick ") + TARNWICK_VERSION + "\n");
    EXPECT_EQ(LaunchUsageErrorText("unknown option '-x'"),
              "tarnwick: unknown option '-x'\nTry 'tarnwick --help' for more information.\n");
}

}  // namespace
}  // namespace tarnwick
