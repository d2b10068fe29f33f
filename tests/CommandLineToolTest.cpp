#include "cli/CommandLineTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogLines.h"
#include "TempFolder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLineTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

const std::string kEntry = "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/old.7z\n";

// The output of a pass that logs `lines`, one after the other.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : NativeLogLines(lines)) {
        out += line + "\n";
    }
    return out;
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the storage's path
    int status;
    std::string out;
    std::string err;
};

TEST(CommandLineToolTest, ArgumentsSelectRootMaskAndMode) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.zip", "");
    const std::string root = storage.Path().substr(0, storage.Path().size() - 1);
    const std::string wouldZip =
        Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
               "  would change to: \"Alpha/new.zip\"", "1 path(es) would be recovered"});
    const std::string noArchive =
        Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
               "  game archive not found", "Nothing to recover"});
    const std::string usage = "Try 'tarnwick-cli --help' for more information.\n";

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
        {"end of options",
         {"--dry-run", "--", "--missing"},
         1,
         "  games storage cannot be read: \"--missing/\"\n",
         "tarnwick-cli: cannot read the games storage \"--missing/\": No such file or "
         "directory.\n"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument.front() == '@') {
                argument = root + argument.substr(1);
            }
        }
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
    }
    const ToolRun help = RunTool({"--help", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarnwick-cli [OPTION]... [RootPath [FileMask]]\n"));
}

TEST(CommandLineToolTest, DefaultRootIsTheCurrentFolder) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    const fs::path previous = fs::current_path();
    fs::current_path(storage.Path());
    const ToolRun run = RunTool({});
    fs::current_path(previous);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  changed to: \"Alpha/new.7z\"", "1 path(es) recovered"}));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"),
              "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/new.7z\n");
}

TEST(CommandLineToolTest, ReadOnlyEntryEndsThePassWithStatusOne) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", kEntry);
    storage.Write("Alpha/new.7z", "");
    // No write permission at all; on Windows the read-only attribute.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const ToolRun run = RunTool({storage.Path()});
    EXPECT_EQ(run.status, 1);
    const std::string message = "Unable to write to " + path + ": the file is read-only";
    EXPECT_EQ(run.out,
              Lines({"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                     "  pass stopped: " + message}));
    EXPECT_EQ(run.err, "tarnwick-cli: " + message + ".\n");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kEntry);
}

std::string ReadFile(const fs::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    std::string content;
    if (file != nullptr) {
        char buffer[4096];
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

    const ProgramRun run =
        RunProgram(fs::path(TARNWICK_CLI).make_preferred().string(), {storage.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ExpectedSampleOutput(golden));

    for (const auto& entry : fs::recursive_directory_iterator(storage.Path())) {
        const fs::path relative = fs::relative(entry.path(), storage.Path());
        if (!entry.is_regular_file()) {
            EXPECT_TRUE(fs::is_directory(sample / relative)) << relative;
            continue;
        }
        const fs::path expected = fs::exists(golden / "sample-after" / relative)
                                      ? golden / "sample-after" / relative
                                      : sample / relative;
        EXPECT_TRUE(fs::exists(sample / relative)) << "left behind: " << relative;
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(expected)) << relative;
    }
}

}  // namespace
}  // namespace tarnwick
