// A share that fails to give a file: a launcher or an archive that the listing shows but whose
// look-up and open end in an I/O error. A failure to read is told as one, never taken for a fact
// about the file, and a rewrite that would write the bytes already there is no change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "JournalFiles.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"

namespace tarnwick {
namespace {

#ifdef TARNWICK_SLOW_SHARE
using namespace std::chrono_literals;

constexpr auto kLimit = 300s;

struct CliRun {
    int status;
    std::string out;
};

// The folder `back` served as a share at `mount` while it lives; each of `failing` is a file
// name that the share lists but fails to give.
class FailingShare {
public:
    FailingShare(const std::string& back, const std::string& mount,
                 const std::vector<std::string>& failing)
        : mount_(mount) {
        std::vector<std::string> arguments{"--latency-ms", "0"};
        for (const std::string& name : failing) {
            arguments.push_back("--failing");
            arguments.push_back(name);
        }
        arguments.push_back(back);
        arguments.push_back(mount);
        ChildProcess share(TARNWICK_SLOW_SHARE, arguments);
        mounted_ = share.Wait(kLimit) && share.ExitStatus() == 0;
    }
    ~FailingShare() {
        if (mounted_) {
            std::system(("fusermount3 -u '" + mount_ + "' 2>/dev/null").c_str());
        }
    }
    bool Mounted() const { return mounted_; }

private:
    std::string mount_;
    bool mounted_ = false;
};

CliRun Cli(const std::vector<std::string>& arguments) {
    ChildProcess child(TARNWICK_CLI, arguments);
    EXPECT_TRUE(child.Wait(kLimit)) << "tarnwick-cli did not end";
    return CliRun{child.ExitStatus(), child.Out()};
}

const std::string kStale = "[Desktop Entry]\nExec=runner %/old.7z\n";

std::string Launcher(const std::string& folder) {
    std::string text = kStale;
    text.replace(text.find('%'), 1, folder);
    return text;
}

TEST(FailingShareTest, ALauncherThatCannotBeReadIsToldAndEndsThePassUnlessKeepGoing) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no /dev/fuse here";
    }
    struct RunCase {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> lines;  // each stands in the output
        bool laterFolderSeen;            // "Gamma", after the unreadable "Beta"
        bool changes;                    // Alpha and Gamma are rewritten where seen
    };
    const std::string unreadable =
        "  desktop entry file cannot be read: \"Beta/Beta.desktop\": Input/output error";
    const RunCase cases[] = {
        {{}, 1, {unreadable, "  pass stopped: desktop entry file cannot be read: "}, false, true},
        {{"--keep-going"},
         1,
         {unreadable, "2 path(es) recovered", "1 desktop entry file(s) could not be read"},
         true,
         true},
        {{"--dry-run", "--keep-going"},
         1,
         {unreadable, "2 path(es) would be recovered", "1 desktop entry file(s) could not be read"},
         true,
         false},
        {{"--keep-going", "--format=json"},
         1,
         {"\"outcome\":\"read_failed\",\"exec_before\":null", "\"error\":\"Input/output error\"",
          "\"read_failed\":1", "\"read_failures\":1"},
         true,
         true},
    };
    for (const RunCase& run : cases) {
        TempFolder back;
        TempFolder mount;
        for (const std::string folder : {"Alpha", "Beta", "Gamma"}) {
            back.Write(folder + "/" + folder + ".desktop", Launcher(folder));
            back.Write(folder + "/new.7z", "");
        }
        FailingShare share(back.Path(), mount.Path(), {"Beta.desktop"});
        ASSERT_TRUE(share.Mounted());
        std::vector<std::string> arguments = run.options;
        arguments.push_back(mount.Path());
        const CliRun result = Cli(arguments);
        const std::string label = ::testing::PrintToString(run.options);

        EXPECT_EQ(result.status, run.status) << label << result.out;
        for (const std::string& line : run.lines) {
            EXPECT_NE(result.out.find(line), std::string::npos) << label << result.out;
        }
        // Never taken for a launcher without an Exec value.
        EXPECT_EQ(result.out.find("path entry in Exec value not found"), std::string::npos)
            << label << result.out;
        EXPECT_EQ(result.out.find("Gamma") != std::string::npos, run.laterFolderSeen)
            << label << result.out;
        EXPECT_EQ(back.Read("Beta/Beta.desktop"), Launcher("Beta")) << label;
        const bool alphaChanged = back.Read("Alpha/Alpha.desktop") != Launcher("Alpha");
        const bool gammaChanged = back.Read("Gamma/Gamma.desktop") != Launcher("Gamma");
        EXPECT_EQ(alphaChanged, run.changes) << label;
        EXPECT_EQ(gammaChanged, run.changes && run.laterFolderSeen) << label;
        // The journal holds a line for each file changed and for no other, also where Gamma was
        // read ahead and its line recorded before Beta ended the pass.
        if (run.changes) {
            const std::vector<AnsiString> journals = JournalNames(back.Path());
            ASSERT_EQ(journals.size(), 1u) << label;
            const JournalFile journal = ReadJournal(JournalFolder(back.Path()), journals[0]);
            EXPECT_EQ(journal.entries.size(), run.laterFolderSeen ? 2u : 1u) << label;
        }
    }
}

// The launcher names the archive that the listing shows first, but whose look-up fails: a
// rewrite to that same name changes no byte, so it is neither counted nor journaled.
TEST(FailingShareTest, ARewriteToTheSameBytesIsNoChange) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no /dev/fuse here";
    }
    TempFolder back;
    TempFolder mount;
    const std::string launcher = "[Desktop Entry]\nExec=runner Alpha/a.7z\n";
    back.Write("Alpha/Alpha.desktop", launcher);
    back.Write("Alpha/a.7z", "");
    back.Write("Alpha/b.7z", "");
    const TreeSnapshot before(back.Path());
    FailingShare share(back.Path(), mount.Path(), {"a.7z"});
    ASSERT_TRUE(share.Mounted());

    for (int pass = 0; pass < 3; ++pass) {
        const CliRun result = Cli({mount.Path()});
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_NE(result.out.find("Processing \"Alpha\"...OK"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Nothing to recover"), std::string::npos) << result.out;
    }
    EXPECT_EQ(before.Differences(TreeSnapshot(back.Path())), std::vector<std::string>{});
    EXPECT_EQ(JournalNames(back.Path()), std::vector<AnsiString>{});
    const CliRun dry = Cli({"--dry-run", "--format=json", mount.Path()});
    EXPECT_NE(dry.out.find("\"recovered\":0"), std::string::npos) << dry.out;
}
#endif

}  // namespace
}  // namespace tarnwick
