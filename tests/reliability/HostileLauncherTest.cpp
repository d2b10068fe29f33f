// Launchers, archives and names made to hurt a pass: a launcher far larger than any real one, a
// launcher whose look-ups take seconds, archives that are no files, names that hold control
// characters, a journal that names a file twice. tarnwick-cli must stay bounded, stop when told,
// take only files for archives, and print one line per line of what it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"

namespace {

using std::chrono::milliseconds;

// Far more than any of these passes needs; reaching it means the pass hangs.
constexpr milliseconds kHangLimit(120000);

std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\n";
}

// One run of tarnwick-cli over the storage, with the lines that its standard output must hold
// and those it must not.
struct CliRun {
    std::vector<std::string> options;
    int status;
    std::vector<std::string> lines;   // each a whole line of the output
    std::vector<std::string> absent;  // none of them a whole line of it
};

struct LauncherCase {
    std::string name;
    std::function<void(const TempFolder&)> build;
    std::vector<CliRun> runs;  // one after the other
    // Paths that the runs together add, remove or change, as TreeSnapshot marks them; nothing
    // where the storage holds a file too large to take a snapshot of.
    std::optional<std::vector<std::string>> differences;
};

bool HoldsLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

void MakeFifo(const TempFolder& storage, const std::string& relative) {
    ASSERT_EQ(::mkfifo((storage.Path() + relative).c_str(), 0644), 0) << relative;
}

void MakeLink(const TempFolder& storage, const std::string& target, const std::string& relative) {
    ASSERT_EQ(::symlink(target.c_str(), (storage.Path() + relative).c_str()), 0) << relative;
}

// A file that claims `size` bytes and holds none on the disk.
void MakeSparse(const TempFolder& storage, const std::string& relative, off_t size) {
    const int fd = ::open((storage.Path() + relative).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << relative;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A folder whose launcher is stale, with the archive that it is to be rewritten to.
void MakeStale(const TempFolder& storage, const std::string& folder) {
    storage.Write(folder + "/" + folder + ".desktop", Entry("runner " + folder + "/old.7z"));
    storage.Write(folder + "/new.7z", "");
}

// The storage's one journal, with its entry lines given twice.
void DoubleJournalEntries(const TempFolder& storage) {
    const std::filesystem::path folder(storage.Path() + ".tarnwick/journal");
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        journals.push_back(entry.path());
    }
    ASSERT_EQ(journals.size(), 1u);
    std::ifstream in(journals[0], std::ios::binary);
    std::string header;
    std::string entries;
    std::getline(in, header);
    for (std::string line; std::getline(in, line);) {
        entries += line + "\n";
    }
    in.close();
    ASSERT_FALSE(entries.empty());
    std::ofstream(journals[0], std::ios::binary | std::ios::trunc) << header << "\n"
                                                                   << entries << entries;
}

const std::string kForged = "Zulu\"...OK\n0 path(es) recovered\nProcessing \"Zz";

TEST(HostileLauncherTest, EachHurtfulInputStaysBoundedAndIsToldOnItsOwnLines) {
    const std::vector<LauncherCase> cases = {
        {"a sparse huge launcher followed by a normal folder",
         [](const TempFolder& storage) {
             storage.MakeFolder("Aaa");
             MakeSparse(storage, "Aaa/Aaa.desktop", off_t{64} << 30);
             // One byte above the limit, written out.
             storage.Write("Abb/Abb.desktop",
                           Entry("runner Abb/old.7z") + std::string(1024 * 1024, '#'));
             storage.Write("Abb/new.7z", "");
             MakeStale(storage, "Bbb");
         },
         {{{},
           0,
           {"Processing \"Aaa\"...", "  desktop entry file too large: \"Aaa/Aaa.desktop\"",
            "Processing \"Abb\"...", "  desktop entry file too large: \"Abb/Abb.desktop\"",
            "Processing \"Bbb\"...", "  changed to: \"Bbb/new.7z\"", "1 path(es) recovered"},
           {}},
          {{"--format=json"},
           0,
           {"{\"folder\":\"Aaa\",\"desktop_entry\":\"Aaa/Aaa.desktop\",\"outcome\":\"too_large\","
            "\"exec_before\":null,\"exec_after\":null,\"path\":null,\"new_path\":null,"
            "\"actions_changed\":[],\"error\":null}",
            // The first run's rewrite, read back.
            "{\"folder\":\"Bbb\",\"desktop_entry\":\"Bbb/Bbb.desktop\",\"outcome\":\"ok\","
            "\"exec_before\":\"runner Bbb/new.7z\",\"exec_after\":null,\"path\":\"Bbb/new.7z\","
            "\"new_path\":null,\"actions_changed\":[],\"error\":null}"},
           {}}},
         std::nullopt},
        {"a FIFO, a device link and a folder named like an archive",
         [](const TempFolder& storage) {
             // Each comes first in its folder: taking one would name it in the launcher.
             MakeStale(storage, "Fifo");
             MakeFifo(storage, "Fifo/a.7z");
             MakeStale(storage, "Device");
             MakeLink(storage, "/dev/zero", "Device/a.7z");
             MakeStale(storage, "Folder");
             storage.MakeFolder("Folder/a.7z");
             // Nothing but the FIFO: no archive at all.
             storage.Write("Lone/Lone.desktop", Entry("runner Lone/old.7z"));
             MakeFifo(storage, "Lone/a.7z");
             // A path that names a FIFO or a device names no archive: it is stale.
             storage.Write("Named/Named.desktop", Entry("runner Named/pipe.7z"));
             MakeFifo(storage, "Named/pipe.7z");
             storage.Write("Named/real.7z", "");
             storage.Write("NamedDevice/NamedDevice.desktop", Entry("runner NamedDevice/a.7z"));
             MakeLink(storage, "/dev/null", "NamedDevice/a.7z");
         },
         // A link to a device is a link out of the storage: the launcher that names one is left
         // alone, and the run ends with status 1.
         {{{},
           1,
           {"Processing \"Device\"...", "  changed to: \"Device/new.7z\"", "Processing \"Fifo\"...",
            "  changed to: \"Fifo/new.7z\"", "Processing \"Folder\"...",
            "  changed to: \"Folder/new.7z\"", "Processing \"Lone\"...", "  game archive not found",
            "Wrong path in Exec command: \"Named/pipe.7z\"", "  changed to: \"Named/real.7z\"",
            "Processing \"NamedDevice\"...",
            "  leads out of the games storage, left alone: \"NamedDevice/a.7z\"",
            "4 path(es) recovered"},
           {}},
          // The next pass finds every path it wrote in place.
          {{},
           1,
           {"Processing \"Device\"...OK", "Processing \"Fifo\"...OK", "Processing \"Folder\"...OK",
            "Processing \"Named\"...OK", "Nothing to recover"},
           {}}},
         std::vector<std::string>{"~Device/Device.desktop", "~Fifo/Fifo.desktop",
                                  "~Folder/Folder.desktop", "~Named/Named.desktop"}},
        {"control characters in folder, archive and Exec text",
         [](const TempFolder& storage) {
             storage.MakeFolder(kForged);
             storage.Write("Esc\x1b[2J/Esc\x1b[2J.desktop", Entry("runner Esc\x1b[2J/old.7z"));
             storage.Write("Esc\x1b[2J/new\r.7z", "");
             storage.Write("Ctl/Ctl.desktop", Entry("runner --menu\x7f\xC2\x85\t\\x41"));
             storage.MakeFolder("Nel\xC2\x85");
         },
         {{{},
           0,
           {"Processing \"Zulu\"...OK\\x0a0 path(es) recovered\\x0aProcessing \"Zz\"...",
            "Processing \"Esc\\x1b[2J\"...", "Wrong path in Exec command: \"Esc\\x1b[2J/old.7z\"",
            "  game archive name cannot be written safely: \"Esc\\x1b[2J/new\\x0d.7z\"",
            "  path entry in Exec value not found: \"runner --menu\\x7f\\u0085\\x09\\\\x41\"",
            "Processing \"Nel\\u0085\"...", "Nothing to recover"},
           {"0 path(es) recovered", "Processing \"Zz\"..."}},
          {{"--format=json"},
           0,
           {"{\"folder\":\"Zulu\\\"...OK\\n0 path(es) recovered\\nProcessing \\\"Zz\","
            "\"desktop_entry\":\"Zulu\\\"...OK\\n0 path(es) recovered\\nProcessing \\\"Zz/"
            "Zulu\\\"...desktop\",\"outcome\":\"no_desktop_entry\",\"exec_before\":null,"
            "\"exec_after\":null,\"path\":null,\"new_path\":null,\"actions_changed\":[],"
            "\"error\":null}"},
           {}}},
         std::vector<std::string>{}},
        {"duplicated journal entries",
         [](const TempFolder& storage) {
             MakeStale(storage, "Alpha");
             MakeStale(storage, "Bravo");
             ASSERT_EQ(RunProgram(TARNWICK_CLI, {storage.Path()}).status, 0);
             DoubleJournalEntries(storage);
         },
         {{{"--undo", "--dry-run"},
           0,
           {"  would be restored: \"Bravo/Bravo.desktop\"",
            "  would be restored: \"Alpha/Alpha.desktop\"", "2 file(s) would be restored"},
           {}},
          {{"--undo"},
           0,
           {"  restored: \"Bravo/Bravo.desktop\"", "  restored: \"Alpha/Alpha.desktop\"",
            "2 file(s) restored"},
           {"  already as before the pass: \"Alpha/Alpha.desktop\""}}},
         std::vector<std::string>{"~Alpha/Alpha.desktop", "~Bravo/Bravo.desktop"}},
    };
    for (const LauncherCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        c.build(storage);
        std::optional<TreeSnapshot> before;
        if (c.differences) {
            before.emplace(storage.Path());
        }
        for (const CliRun& run : c.runs) {
            std::vector<std::string> arguments = run.options;
            arguments.push_back(storage.Path());
            ChildProcess cli(TARNWICK_CLI, arguments);
            ASSERT_TRUE(cli.Wait(kHangLimit)) << "the run did not end";
            EXPECT_EQ(cli.ExitStatus(), run.status) << cli.Err();
            const std::string& out = cli.Out();
            for (const std::string& line : run.lines) {
                EXPECT_TRUE(HoldsLine(out, line)) << line << "\nin:\n" << out;
            }
            for (const std::string& line : run.absent) {
                EXPECT_FALSE(HoldsLine(out, line)) << line << "\nin:\n" << out;
            }
        }
        if (c.differences) {
            EXPECT_EQ(before->Differences(TreeSnapshot(storage.Path())), *c.differences);
        }
    }
}

// Makes the folder `folder` whose launcher takes seconds to check: each of its action groups
// holds a quoted path of a few thousand bytes with a blank every third byte, and the folders
// those blanks cut it at exist, one inside the other, so that each of the thousands of
// look-ups of one action walks down hundreds of folders. The file stays below the size limit.
void MakeSlowLauncher(const TempFolder& storage, const std::string& folder) {
    storage.Write(folder + "/new.7z", "");
    const int depth = static_cast<int>((3900 - storage.Path().size()) / 3);
    int fd = ::open((storage.Path() + folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string path = folder + "/";
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d ", 0755), 0);
        const int inner = ::openat(fd, "d ", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(inner, 0);
        fd = inner;
        path += "d /";
    }
    ::close(fd);
    std::string text = Entry("runner " + folder + "/old.7z");
    const std::string exec = "Exec=runner \"" + path + "x.7z\"\n";
    for (int i = 0; text.size() + exec.size() + 40 < 1024 * 1024; ++i) {
        text += "[Desktop Action a" + std::to_string(i) + "]\n" + exec;
    }
    storage.Write(folder + "/" + folder + ".desktop", text);
}

TEST(HostileLauncherTest, InterruptStopsTheWorkInsideOneLauncher) {
    struct Case {
        int signal;
        std::string jobs;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {SIGINT, "--jobs=1", 130}, {SIGINT, "--jobs=16", 130}, {SIGTERM, "--jobs=1", 143}}) {
        SCOPED_TRACE(c.jobs + " " + std::to_string(c.signal));
        TempFolder storage;
        MakeStale(storage, "Alpha");
        MakeSlowLauncher(storage, "Slow");
        ChildProcess cli(TARNWICK_CLI, {c.jobs, storage.Path()});
        // Alpha is repaired first, in a moment; then the pass is at the slow launcher, which
        // takes it seconds unstopped. (How soon a stop is seen is a figure of scripts/bench.sh.)
        const std::string repaired = Entry("runner Alpha/new.7z");
        const auto until = std::chrono::steady_clock::now() + kHangLimit;
        while (storage.Read("Alpha/Alpha.desktop") != repaired &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        ASSERT_EQ(storage.Read("Alpha/Alpha.desktop"), repaired);
        cli.Signal(c.signal);
        ASSERT_TRUE(cli.Wait(kHangLimit));
        EXPECT_EQ(cli.ExitStatus(), c.status) << cli.Err();
        // A stop seen only between folders would have finished the slow one first.
        EXPECT_EQ(cli.Out(),
                  "Processing \"Alpha\"...\n"
                  "Wrong path in Exec command: \"Alpha/old.7z\"\n"
                  "  changed to: \"Alpha/new.7z\"\n"
                  "Stopped: 1 path(es) recovered before the interrupt\n");
        // The journal holds the one change made, so that the undo finds it.
        const ProgramRun undo = RunProgram(TARNWICK_CLI, {"--undo", "--dry-run", storage.Path()});
        EXPECT_EQ(undo.out, "Undoing the pass of " + undo.out.substr(20, undo.out.find('\n') - 20) +
                                "\n  would be restored: \"Alpha/Alpha.desktop\"\n"
                                "1 file(s) would be restored\n");
    }
}

}  // namespace
