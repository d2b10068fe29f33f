// tarnwick-cli --undo stopped midway by SIGINT, SIGTERM or a closed output: it ends within moments,
// after the file in hand, with the signal's exit status and a line that says how far it got.
// Every launcher is as the pass left it or as before the pass, the files restored are the first
// ones of the undo's order, each of them is in the undo's journal and no other is, and the next
// undo restores the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CliRun.h"
#include "JournalFiles.h"
#include "TempFolder.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr auto kLimit = 300s;
#ifdef TARNWICK_SANITIZED
// A sanitized undo takes many times as long: a third of the launchers still keeps a signal
// within the undo's work.
constexpr int kScale = 3;
#else
constexpr int kScale = 1;
#endif

std::string Name(int i) {
    std::string name = "game-";
    name += std::to_string(10000 + i);
    return name;
}

std::string Launcher(int i) {
    return Name(i) + "/" + Name(i) + ".desktop";
}

std::string Stale(int i) {
    return "[Desktop Entry]\nName=" + Name(i) + "\nExec=runner " + Name(i) +
           "/old.7z --full\n\n[Desktop Action Windowed]\nExec=runner " + Name(i) +
           "/old.7z --windowed\n";
}

void LayOut(const std::string& folder, int games) {
    for (int i = 0; i < games; ++i) {
        fs::create_directories(folder + Name(i));
        std::ofstream(folder + Launcher(i), std::ios::binary) << Stale(i);
        std::ofstream(folder + Name(i) + "/" + Name(i) + " v2.7z", std::ios::binary);
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CliRun Cli(const std::vector<std::string>& arguments) {
    return RunCliToEnd(arguments, kLimit);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The paths of the lines of `out` that are `prefix`, a space and the path in double quotes, in
// their order.
std::vector<std::string> PathsOf(const std::string& out, const std::string& prefix) {
    std::vector<std::string> paths;
    const std::string head = prefix + " \"";
    for (const std::string& line : Lines(out)) {
        if (line.starts_with(head) && line.ends_with('"')) {
            paths.push_back(line.substr(head.size(), line.size() - head.size() - 1));
        }
    }
    return paths;
}

bool IsStaged(const std::string& path) {
    for (const auto& part : fs::path(path)) {
        if (part == ".tarnwick-replace") {
            return true;
        }
    }
    return false;
}

// The slow share over `back`, mounted on `mount` while the object lives.
class SlowShare {
public:
    SlowShare(const std::string& back, const std::string& mount) : mount_(mount) {
#ifdef TARNWICK_SLOW_SHARE
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            refusal_ = "no /dev/fuse here";
            return;
        }
        ChildProcess share(TARNWICK_SLOW_SHARE, {"--latency-ms", "1", back, mount});
        if (!share.Wait(60s) || share.ExitStatus() != 0) {
            refusal_ = "the slow share did not mount: " + share.Err();
            return;
        }
        mounted_ = true;
#else
        (void)back;
        refusal_ = "the slow share is not built";
#endif
    }
    ~SlowShare() {
        if (mounted_) {
            std::system(("fusermount3 -u '" + mount_ + "' 2>/dev/null").c_str());
        }
    }
    SlowShare(const SlowShare&) = delete;
    SlowShare& operator=(const SlowShare&) = delete;

    bool Mounted() const {
        return mounted_;
    }
    const std::string& Refusal() const {
        return refusal_;
    }

private:
    std::string mount_;
    bool mounted_ = false;
    std::string refusal_;
};

enum class Where { Disk, SlowShare };

struct Row {
    const char* name;
    int signal;  // SIGPIPE: the undo's output is closed after its first line
    int jobs;    // of the undo that is stopped
    Where where;
    bool json = false;  // its report as JSON Lines
};

// The paths of the JSON lines of `out` whose outcome is "restored", in their order.
std::vector<std::string> RestoredInJson(const std::string& out) {
    const std::string head = "{\"path\":\"";
    const std::string tail = "\",\"outcome\":\"restored\"}";
    std::vector<std::string> paths;
    for (const std::string& line : Lines(out)) {
        if (line.starts_with(head) && line.ends_with(tail)) {
            paths.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
        }
    }
    return paths;
}

TEST(InterruptedUndoTest, AnUndoStopsAfterTheFileInHandAndTheNextOneRestoresTheRest) {
    const Row rows[] = {
        {"SIGINT, one job", SIGINT, 1, Where::Disk},
        {"SIGTERM, eight jobs", SIGTERM, 8, Where::Disk},
        {"SIGINT, eight jobs, JSON", SIGINT, 8, Where::Disk, true},
        {"a closed output, eight jobs", SIGPIPE, 8, Where::Disk},
        {"SIGINT, eight jobs, on a slow share", SIGINT, 8, Where::SlowShare},
        {"SIGTERM, one job, on a slow share", SIGTERM, 1, Where::SlowShare},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Many launchers, so that a signal meets the undo at work: on a tmpfs where one can be
        // mounted, as a kill tests the process and not the disk; on the share, where each file
        // takes round trips, fewer do.
        const bool onShare = row.where == Where::SlowShare;
        // A closed output stops the undo only once its lines fill the pipe: that row keeps its
        // full size under a sanitizer too.
        const int games = (onShare ? 200 : 3000) / (row.signal == SIGPIPE ? 1 : kScale);
        const TmpfsMount tmpfs("size=256m");
        const TempFolder disk;
        const std::string work = tmpfs.Mounted() ? tmpfs.Path() : disk.Path();
        const std::string files = work + "storage/";  // where the test reads the files
        const std::string mount = work + "mount/";
        fs::create_directories(files);
        fs::create_directories(mount);
        LayOut(files, games);
        const TreeSnapshot original(files);
        std::map<std::string, std::string> stale;  // each launcher's content before the pass
        for (int i = 0; i < games; ++i) {
            stale[Launcher(i)] = Stale(i);
        }
        std::optional<SlowShare> share;
        if (onShare) {
            share.emplace(files, mount);
            if (!share->Mounted()) {
                std::cout << row.name << ": left out, " << share->Refusal() << "\n";
                continue;
            }
        }
        const std::string root = onShare ? mount : files;  // where the runs see the storage

        const CliRun pass = Cli({root});
        ASSERT_EQ(pass.status, 0) << pass.err;
        std::vector<std::string> repaired;
        for (int i = 0; i < games; ++i) {
            repaired.push_back(ReadAll(files + Launcher(i)));
            ASSERT_NE(repaired.back(), Stale(i));
        }
        ASSERT_EQ(JournalNames(files).size(), 1u);
        const AnsiString passName = JournalNames(files)[0];
        const JournalFile passJournal = ReadJournal(JournalFolder(files), passName);
        ASSERT_EQ(passJournal.entries.size(), static_cast<std::size_t>(games));
        // The undo's order: the pass's files, newest first.
        std::vector<std::string> order;
        for (auto entry = passJournal.entries.rbegin(); entry != passJournal.entries.rend();
             ++entry) {
            order.push_back(entry->path);
        }

        int status = -1;
        std::string out;
        std::string err;
        milliseconds stopTime{0};
        if (row.signal == SIGPIPE) {
            ChildProcess pipe("/bin/bash",
                              {"-c", "'" + std::string(TARNWICK_CLI) + "' --undo --jobs=" +
                                         std::to_string(row.jobs) + " '" + root +
                                         "' | head -n 1 >/dev/null; "
                                         "echo \"${PIPESTATUS[0]}\""});
            ASSERT_TRUE(pipe.Wait(kLimit));
            status = std::atoi(pipe.Out().c_str());
            err = pipe.Err();
        } else {
            std::vector<std::string> arguments{"--undo", "--jobs=" + std::to_string(row.jobs)};
            if (row.json) {
                arguments.push_back("--format=json");
            }
            arguments.push_back(root);
            ChildProcess undo(TARNWICK_CLI, arguments);
            // Signalled once a tenth of the files is restored: the program watches for the
            // signal by then (one sent earlier would end it as the system does), and the undo
            // is well under way.
            const std::string& marked = order[order.size() / 10];
            const auto until = std::chrono::steady_clock::now() + kLimit;
            while (ReadAll(files + marked) != stale.at(marked) &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(200us);
            }
            ASSERT_EQ(ReadAll(files + marked), stale.at(marked)) << "the undo did not get far";
            undo.Signal(row.signal);
            const auto signalled = std::chrono::steady_clock::now();
            ASSERT_TRUE(undo.Wait(kLimit));
            stopTime = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                                signalled);
            status = undo.ExitStatus();
            out = undo.Out();
            err = undo.Err();
        }
        EXPECT_EQ(status, 128 + row.signal) << out << err;
        EXPECT_EQ(err, "");

        // Every launcher old or as the pass left it, nothing staged or added beside them.
        std::set<std::string> restored;
        const TreeSnapshot after(files);
        for (const auto& [path, entry] : after.Entries()) {
            EXPECT_FALSE(IsStaged(path)) << path;
            EXPECT_NE(original.Entries().count(path), 0u) << "left " << path;
        }
        EXPECT_EQ(after.Entries().size(), original.Entries().size());
        for (int i = 0; i < games; ++i) {
            const std::string content = ReadAll(files + Launcher(i));
            if (content == Stale(i)) {
                restored.insert(Launcher(i));
            } else {
                EXPECT_EQ(content, repaired[i]) << Launcher(i) << " is neither old nor new";
            }
        }
        const std::size_t count = restored.size();
        EXPECT_LT(count, static_cast<std::size_t>(games)) << "the undo was not stopped midway";
        if (row.signal != SIGPIPE) {
            EXPECT_GT(count, order.size() / 10);
        }
        // The files restored are the first ones of the order, whatever the jobs.
        const std::vector<std::string> first(order.begin(),
                                             order.begin() + static_cast<long>(count));
        EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), restored);
        std::cout << row.name << ": " << count << " of " << games << " restored";
        if (row.signal != SIGPIPE) {
            // Told, not judged: how soon a stop is seen is a figure of scripts/bench.sh, and
            // that the undo stopped midway is judged above.
            std::cout << ", ended " << stopTime.count() << " ms after the signal";
        }
        if (row.json) {
            EXPECT_EQ(RestoredInJson(out), first);
            EXPECT_TRUE(out.ends_with("{\"summary\":{\"undone\":\"" + passName +
                                      "\",\"restored\":" + std::to_string(count) +
                                      ",\"left_alone\":0,\"stopped\":true,\"exit_status\":" +
                                      std::to_string(128 + row.signal) + "}}\n"))
                << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
        } else if (row.signal != SIGPIPE) {
            EXPECT_EQ(PathsOf(out, "  restored:"), first);
            const std::string stopLine =
                "Stopped: " + std::to_string(count) + " file(s) restored before the interrupt\n";
            EXPECT_TRUE(out.ends_with(stopLine))
                << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
        }
        std::cout << "\n";

        // The undo's journal holds exactly the files restored (none at all when it restored
        // none), and the pass is not marked undone.
        const std::vector<AnsiString> names = JournalNames(files);
        ASSERT_EQ(names.size(), count > 0 ? 2u : 1u);
        EXPECT_FALSE(ReadJournal(JournalFolder(files), passName).undone);
        if (count > 0) {
            const JournalFile undoJournal = ReadJournal(JournalFolder(files), names[1]);
            EXPECT_EQ(undoJournal.header.kind, JournalKind::Undo);
            std::vector<std::string> journaled;
            for (const JournalEntry& entry : undoJournal.entries) {
                journaled.push_back(entry.path);
            }
            EXPECT_EQ(journaled, first);
        }
        const CliRun history = Cli({"--history", root});
        const std::vector<std::string> listed = Lines(history.out);
        ASSERT_EQ(listed.size(), names.size()) << history.out;
        EXPECT_TRUE(listed[0].ends_with("  " + std::to_string(games) + " change(s)")) << listed[0];
        if (count > 0) {
            EXPECT_TRUE(listed[1].ends_with("  " + std::to_string(count) + " change(s)"))
                << listed[1];
        }

        // The next undo restores the rest, and finds those restored already as they were.
        const CliRun rest = Cli({"--undo", root});
        EXPECT_EQ(rest.status, 0) << rest.out << rest.err;
        EXPECT_EQ(PathsOf(rest.out, "  already as before the pass:"), first);
        EXPECT_EQ(PathsOf(rest.out, "  restored:"),
                  std::vector<std::string>(order.begin() + static_cast<long>(count), order.end()));
        EXPECT_TRUE(rest.out.ends_with(std::to_string(games - static_cast<int>(count)) +
                                       " file(s) restored\n"));
        EXPECT_EQ(TreeSnapshot(files).Differences(original), std::vector<std::string>{});
        EXPECT_TRUE(ReadJournal(JournalFolder(files), passName).undone);
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace tarnwick
