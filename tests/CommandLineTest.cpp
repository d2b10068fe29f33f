/*
 * Checks how a program's arguments are taken from its command line. SplitCommandLine is run over a
 * table of Windows command lines on any platform, since it works on plain text.
 * CommandLineArguments is tested by platform: elsewhere it is handed argv arrays, while on Windows
 * a helper program is started with exact command-line text and what it prints is compared.
 * Throughout, the program's own name is left out of the expected arguments, and empty arguments
 * vanish so that later ones move up.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>

#include "ChildProcess.h"
#endif

namespace tarnwick {
namespace {

using Arguments = std::vector<AnsiString>;

// One command line and the arguments expected from it, without the program; `name` is printed when
// the case fails.
struct SplitCase {
    const char* name;
    const char* commandLine;
    Arguments arguments;
};

// Windows command lines of a program started as C:\Tools\tool.exe, written as the text that the
// process receives.
const SplitCase kSplitCases[] = {
    {"none", R"(C:\Tools\tool.exe)", {}},
    {"root path", R"(C:\Tools\tool.exe D:\Games)", {R"(D:\Games)"}},
    {"root path and mask", R"(C:\Tools\tool.exe D:\Games\ *.zip)", {R"(D:\Games\)", "*.zip"}},
    {"quoted root path with a blank",
     R"(C:\Tools\tool.exe "D:\My Games" *.zip)",
     {R"(D:\My Games)", "*.zip"}},
    {"quoted stretch inside an argument",
     R"(C:\Tools\tool.exe D:\"My Games"\Set)",
     {R"(D:\My Games\Set)"}},
    {"empty quoted argument moves the next up", R"(C:\Tools\tool.exe "" *.zip)", {"*.zip"}},
    {"third argument kept",
     R"(C:\Tools\tool.exe D:\Games *.zip extra)",
     {R"(D:\Games)", "*.zip", "extra"}},
    {"forward slashes are text", R"(C:\Tools\tool.exe D:/Games/)", {"D:/Games/"}},
    {"drive alone", R"(C:\Tools\tool.exe D:)", {"D:"}},
    {"quote never closed", R"(C:\Tools\tool.exe "D:\My Games)", {R"(D:\My Games)"}},
    {"relative path", R"(C:\Tools\tool.exe Games)", {"Games"}},
    {"question mark", R"(C:\Tools\tool.exe /?)", {"/?"}},
    {"lone quote at the end is no argument", R"(C:\Tools\tool.exe D:\Games ")", {R"(D:\Games)"}},
    {"quoted program with a blank", R"("C:\Program Files\tool.exe" D:\Games)", {R"(D:\Games)"}},
    {"program glued to a quote", R"(C:\Tools\tool.exe"x y" D:\Games)", {R"(D:\Games)"}},
    {"tabs and control characters separate",
     "C:\\Tools\\tool.exe\tD:\\Games\x01\x1f*.zip",
     {R"(D:\Games)", "*.zip"}},
    {"blanks before and after", R"(   C:\Tools\tool.exe   D:\Games   )", {R"(D:\Games)"}},
    {"several empty pairs", R"(C:\Tools\tool.exe """" "" *.zip)", {"*.zip"}},
    {"empty pair glued to an argument", R"(C:\Tools\tool.exe ""D:\Games)", {R"(D:\Games)"}},
    {"empty pair inside an argument", R"(C:\Tools\tool.exe D:\Ga""mes)", {R"(D:\Games)"}},
    {"bytes above 127 are characters",
     "C:\\Tools\\tool.exe D:\\Spi\xC3\xA9le \xA0x",
     {"D:\\Spi\xC3\xA9le", "\xA0x"}},
    {"empty text", "", {}},
};

TEST(CommandLineTest, SplitCommandLineFollowsTheWindowsRules) {
    for (const SplitCase& c : kSplitCases) {
        EXPECT_EQ(SplitCommandLine(c.commandLine), c.arguments) << c.name;
    }
}

// The length 14 counts the zero and the four characters from it to the end, so the whole text
// reaches the function. Only "a" may come back; reading past the zero would bring in the "b" and
// "c" behind it.
TEST(CommandLineTest, SplitCommandLineStopsAtACharacterOfCodeZero) {
    const AnsiString commandLine("tool.exe a\0b c", 14);
    EXPECT_EQ(SplitCommandLine(commandLine), Arguments{"a"});
}

#ifndef _WIN32
struct ArgvCase {
    const char* name;
    std::vector<const char*> argv;
    Arguments arguments;
};

// The arrays carry no closing null pointer, so the count alone marks their end. The case without a
// program passes a count of 0, where data() may be null. Blanks and quotes stay as they are,
// because argv is already split.
TEST(CommandLineTest, CommandLineArgumentsDropEmptyOnesAndMoveTheRestUp) {
    const ArgvCase cases[] = {
        {"program alone", {"/opt/tools/tool"}, {}},
        {"no program either", {}, {}},
        {"two arguments", {"tool", "/games", "*.zip"}, {"/games", "*.zip"}},
        {"empty first argument", {"tool", "", "*.zip"}, {"*.zip"}},
        {"empty arguments between", {"tool", "/games", "", "", "*.zip"}, {"/games", "*.zip"}},
        {"blanks and quotes are text", {"tool", "/My Games", "\"x\""}, {"/My Games", "\"x\""}},
    };
    for (const ArgvCase& c : cases) {
        EXPECT_EQ(CommandLineArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.arguments)
            << c.name;
    }
}
#else
struct ProcessCase {
    const char* name;
    std::string arguments;  // the command-line text after the program
    const char* shown;      // the arguments that the program takes, each in brackets
};

// A real process reads its arguments from its own command-line text, not from the runtime's
// argv, whose rules differ (there a backslash before a quote escapes it).
TEST(CommandLineTest, CommandLineArgumentsSplitTheTextThatTheProcessReceived) {
    // The root path ending in a delimiter shows the difference in rules: the runtime would read
    // its \" as a literal quote and give the single argument D:\My Games" *.zip, whereas here the
    // backslash is plain text, the quote closes, and two arguments result.
    const ProcessCase cases[] = {
        {"none", "", ""},
        {"root path and mask", R"(D:\Games *.zip)", "[D:\\Games]\n[*.zip]\n"},
        {"quoted root path ending in a delimiter", R"("D:\My Games\" *.zip)",
         "[D:\\My Games\\]\n[*.zip]\n"},
        {"empty quoted argument moves the next up", R"("" *.zip)", "[*.zip]\n"},
        {"quote never closed", R"("D:\My Games)", "[D:\\My Games]\n"},
        {"quoted stretch inside an argument", R"(D:\"My Games"\Set)", "[D:\\My Games\\Set]\n"},
        {"tabs separate", "\tD:\\Games\t\t*.zip", "[D:\\Games]\n[*.zip]\n"},
    };
    // Turns forward slashes in the configured path into backslashes before it goes into a command
    // line.
    const std::string program =
        std::filesystem::path(TARNWICK_SHOW_ARGUMENTS).make_preferred().string();
    for (const ProcessCase& c : cases) {
        // RunProgram would put quotes round each argument and so change the text under test. Only
        // the program is quoted here, in case its path holds a blank.
        const ProgramRun run = RunCommandLine("\"" + program + "\" " + c.arguments);
        EXPECT_EQ(run.status, 0) << c.name;
        std::string shown;
        // Windows text output writes each line end as \r\n, while the expected texts use \n alone.
        for (const char ch : run.out) {
            if (ch != '\r') {
                shown += ch;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}
#endif

}  // namespace
}  // namespace tarnwick
