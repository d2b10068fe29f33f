// A storage shared with other users and machines: what another user of the share can put in the
// storage's place (links out of it, a second writer, an edit at the last moment, litter of a
// killed run) never turns a run against a file outside it, nor loses a change from the journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CliRun.h"
#include "JournalFiles.h"
#include "TempFolder.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalEntry.h"
#include "recovery/JournalStore.h"
#include "recovery/OutcomeSink.h"
#include "recovery/RecoveryPass.h"
#include "recovery/RepairExecEntry.h"
#include "recovery/WriterLock.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 300s;
const std::string kStale = "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/old.7z\n";
const std::string kRepaired = "[Desktop Entry]\nName=Alpha\nExec=runner Alpha/new.7z\n";

CliRun Cli(const std::vector<std::string>& arguments) {
    return RunCliToEnd(arguments, kLimit);
}

// The name `letter` and `number`, appended to rather than built after a literal, which GCC's -O3
// takes for an overlapping copy.
std::string Numbered(char letter, int number) {
    std::string name(1, letter);
    name += std::to_string(number);
    return name;
}

void Link(const std::string& target, const std::string& at) {
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

// Each way that a link leads a run out of the storage: nothing outside changes, and what the
// run says tells of it.
TEST(SharedStorageTest, LinksOutOfTheStorageLeadNoWriteOutOfIt) {
    struct LinkCase {
        const char* name;
        std::function<void(const TempFolder& storage, const std::string& outside)> layOut;
        bool undo;           // an undo of the pass after the layout runs, else a pass
        int status;          // of that run
        const char* output;  // a line it prints, or part of its error
    };
    const LinkCase cases[] = {
        {"launcher",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/new.7z", "");
             Link(out + "victim.desktop", s.Path() + "Alpha/Alpha.desktop");
         },
         false, 1, "  leads out of the games storage, left alone: \"Alpha/Alpha.desktop\""},
        {"game folder",
         [](const TempFolder& s, const std::string& out) {
             fs::create_directory(out + "Alpha");
             fs::copy_file(out + "victim.desktop", out + "Alpha/Alpha.desktop");
             std::ofstream(out + "Alpha/new.7z");
             Link(out + "Alpha", s.Path() + "Alpha");
         },
         false, 1, "  leads out of the games storage, left alone: \"Alpha/Alpha.desktop\""},
        {"archive",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/Alpha.desktop", kStale);
             Link(out + "victim.desktop", s.Path() + "Alpha/old.7z");
         },
         false, 1, "  leads out of the games storage, left alone: \"Alpha/old.7z\""},
        {".tarnwick",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/Alpha.desktop", kStale);
             s.Write("Alpha/new.7z", "");
             Link(out, s.Path() + ".tarnwick");
         },
         false, 1, "cannot lock the games storage: \".tarnwick\" is a link or no folder"},
        {"journal folder",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/Alpha.desktop", kStale);
             s.Write("Alpha/new.7z", "");
             s.MakeFolder(".tarnwick");
             Link(out, s.Path() + ".tarnwick/journal");
         },
         false, 1, "cannot keep the undo journal: \".tarnwick/journal\" is a link or no folder"},
        {"lock",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/Alpha.desktop", kStale);
             s.MakeFolder(".tarnwick");
             Link(out + "victim.desktop", s.Path() + ".tarnwick/lock");
         },
         false, 1, "cannot lock the games storage: the lock is a link, and is not used"},
        {"journal file",
         [](const TempFolder& s, const std::string& out) {
             s.Write("Alpha/Alpha.desktop", kRepaired);
             s.MakeFolder(".tarnwick/journal");
             Link(out + "victim.desktop",
                  s.Path() + ".tarnwick/journal/20261216-024734-123456.jsonl");
         },
         true, 0, "Nothing to undo"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        TempFolder outside;
        outside.Write("victim.desktop", kStale);
        for (int i = 0; i < 3; ++i) {
            outside.Write("journal" + std::to_string(i) + ".jsonl", "not ours");
        }
        c.layOut(storage, outside.Path());
        const TreeSnapshot before(outside.Path(), true);

        const CliRun run = c.undo ? Cli({"--undo", storage.Path()}) : Cli({storage.Path()});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.output), std::string::npos) << run.out << run.err;
        EXPECT_EQ(TreeSnapshot(outside.Path(), true).Differences(before),
                  std::vector<std::string>{});
        // A later undo has nothing outside to take back either.
        Cli({"--undo", storage.Path()});
        EXPECT_EQ(TreeSnapshot(outside.Path(), true).Differences(before),
                  std::vector<std::string>{});
    }
}

// While the owner undoes, another user flips the launcher between a file of the storage and a
// link to a file outside: the outside file never changes, however the two meet.
TEST(SharedStorageTest, ALauncherFlippedToALinkDuringUndosNeverLeadsAWriteOut) {
    TempFolder storage;
    TempFolder outside;
    outside.Write("victim.desktop", kRepaired);
    const std::string launcher = storage.Path() + "Alpha/Alpha.desktop";
    const std::string held = storage.Path() + "Alpha/held.desktop";
    const std::string victim = outside.Path() + "victim.desktop";
    for (int round = 0; round < 20; ++round) {
        storage.Write("Alpha/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        ASSERT_EQ(Cli({storage.Path()}).status, 0);
        ASSERT_EQ(storage.Read("Alpha/Alpha.desktop"), kRepaired);

        std::atomic<bool> done{false};
        std::thread flipper([&] {
            // The launcher is the repaired file, then the link, then the file again.
            while (!done.load()) {
                ::rename(launcher.c_str(), held.c_str());
                ::symlink(victim.c_str(), launcher.c_str());
                std::this_thread::sleep_for(50us);
                // Puts the file back over the link.
                ::rename(held.c_str(), launcher.c_str());
                std::this_thread::sleep_for(50us);
            }
        });
        Cli({"--undo", storage.Path()});
        done = true;
        flipper.join();
        ASSERT_EQ(outside.Read("victim.desktop"), kRepaired) << "round " << round;
        ::unlink(held.c_str());
    }
}

TEST(SharedStorageTest, ASecondWriterIsRefusedWithTheHolderNamedOrWaits) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kStale);
    storage.Write("Alpha/new.7z", "");
    const StorageRoot root(storage.Path());
    std::optional<WriterLock> held;
    WriterLockSettings settings;
    settings.program = "tarnwick-test";
    held.emplace(root, settings);

    const std::string holder =
        "another run is writing this storage: tarnwick-test, pid " + std::to_string(::getpid());
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{storage.Path()},
                                                      {"--undo", storage.Path()},
                                                      {"--wait=1", storage.Path()}}) {
        const CliRun refused = Cli(arguments);
        EXPECT_EQ(refused.status, 75) << arguments[0];
        EXPECT_NE(refused.err.find("tarnwick-cli: " + holder), std::string::npos) << refused.err;
    }
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
    // A dry run reads only, and takes no lock.
    EXPECT_EQ(Cli({"--dry-run", storage.Path()}).status, 0);

    // Waiting, the pass goes on once the holder has gone, and says once that it waits.
    ChildProcess waiting(TARNWICK_CLI, {"--wait", storage.Path()});
    // The holder goes only once the run has found the lock taken and said that it waits.
    ASSERT_TRUE(waiting.WaitFor(
        [](const std::string&, const std::string& err) {
            return err.find("; waiting for it to end\n") != std::string::npos;
        },
        kLimit))
        << waiting.Err();
    held.reset();
    ASSERT_TRUE(waiting.Wait(kLimit));
    EXPECT_EQ(waiting.ExitStatus(), 0) << waiting.Err();
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kRepaired);
    EXPECT_EQ(waiting.Err().rfind("tarnwick-cli: " + holder, 0), 0u) << waiting.Err();
    EXPECT_EQ(std::count(waiting.Err().begin(), waiting.Err().end(), '\n'), 1) << waiting.Err();
    EXPECT_NE(waiting.Err().find("; waiting for it to end\n"), std::string::npos);
}

// A launcher written by someone else between the pass's read and its rename keeps that edit.
TEST(SharedStorageTest, ALauncherChangedAfterItsReadIsLeftAsItIs) {
    const struct {
        const char* name;
        std::function<void(const std::string& file)> change;
    } cases[] = {
        {"appended", [](const std::string& f) { std::ofstream(f, std::ios::app) << "X=1\n"; }},
        {"same bytes, another file",
         [](const std::string& f) {
             std::ofstream(f + ".new") << kStale;
             ::rename((f + ".new").c_str(), f.c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        storage.Write("Alpha/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        const StorageRoot root(storage.Path());
        const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::Repair, &root};
        InspectedEntry entry = InspectExecEntry("Alpha", "Alpha/Alpha.desktop", context);
        ASSERT_EQ(entry.outcome.kind, Outcome::Changed);
        c.change(storage.Path() + "Alpha/Alpha.desktop");
        const std::string edited = storage.Read("Alpha/Alpha.desktop");
        CommitRewrite(entry, context);
        EXPECT_EQ(entry.outcome.kind, Outcome::ChangedDuring);
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), edited);
        EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop new.7z");
    }
}

// What a killed run left staged goes with the next writing run, and only that: a link of the
// staging folder's name is never followed.
TEST(SharedStorageTest, WhatAKilledRunStagedIsSweptAndNothingThroughALink) {
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo" : "pass");
        TempFolder storage;
        TempFolder outside;
        outside.Write("1-1", "someone's");
        storage.Write("Alpha/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        storage.Write("Alpha/.tarnwick-replace/4242-7", "staged");
        storage.Write("Alpha/.tarnwick-replace/notes", "not ours");
        storage.Write("Beta/Beta.desktop", kStale);
        storage.Write("Beta/.tarnwick-replace/4242-8", "staged");
        Link(outside.Path(), storage.Path() + "Gamma");
        storage.Write(".tarnwick/journal/.tarnwick-replace/4242-9", "staged");
        // The killed run's name is still in the lock, as a run that ends takes it out.
        storage.Write(".tarnwick/lock", "tarnwick-lock 1\ntarnwick-cli\n4242\nnas\n0\n");
        storage.MakeFolder("Delta");
        Link(outside.Path(), storage.Path() + "Delta/.tarnwick-replace");

        // Gamma leads out of the storage, which makes the pass's status 1.
        Cli({undo ? "--undo" : "--dry-run", storage.Path()});
        if (!undo) {
            // A dry run writes nothing, and sweeps nothing either.
            EXPECT_EQ(storage.Read("Beta/.tarnwick-replace/4242-8"), "staged");
            Cli({storage.Path()});
        }
        EXPECT_EQ(storage.Listing("Alpha/.tarnwick-replace"), "notes");
        EXPECT_FALSE(fs::exists(storage.Path() + "Beta/.tarnwick-replace"));
        EXPECT_FALSE(fs::exists(storage.Path() + ".tarnwick/journal/.tarnwick-replace"));
        EXPECT_EQ(outside.Read("1-1"), "someone's");
    }
}

// Journals of a machine whose clock runs ahead never prune this pass's own, and the undo
// still takes it back.
TEST(SharedStorageTest, JournalsNamedInTheFutureNeverPruneThePassInHand) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kStale);
    storage.Write("Alpha/new.7z", "");
    for (int i = 0; i < static_cast<int>(kJournalsKept); ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "20991231-2359%02d-000000.jsonl", i);
        // Runs that were stopped before they changed anything, as an undo passes over them.
        storage.Write(std::string(".tarnwick/journal/") + name, "");
    }
    storage.Write(".tarnwick/journal/notes.jsonl", "someone's");
    ASSERT_EQ(Cli({storage.Path()}).status, 0);
    const std::vector<AnsiString> names = JournalNames(storage.Path());
    EXPECT_EQ(names.size(), kJournalsKept + 1);
    EXPECT_EQ(storage.Read(".tarnwick/journal/notes.jsonl"), "someone's");
    EXPECT_EQ(Cli({"--undo", storage.Path()}).status, 0);
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
}

// A pass whose output is closed ends as an interrupted one: its journal holds what it changed,
// and nothing staged is left.
TEST(SharedStorageTest, AClosedOutputStopsThePassWithItsJournalComplete) {
    TempFolder storage;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = Numbered('G', i);
        storage.Write(name + "/" + name + ".desktop",
                      "[Desktop Entry]\nExec=runner " + name + "/old.7z\n");
        storage.Write(name + "/new.7z", "");
    }
    ChildProcess pipe("/bin/bash",
                      {"-c", "'" + std::string(TARNWICK_CLI) + "' '" + storage.Path() +
                                 "' | head -n 1 >/dev/null; echo \"${PIPESTATUS[0]}\""});
    ASSERT_TRUE(pipe.Wait(kLimit));
    EXPECT_EQ(pipe.Out(), "141\n");
    // Whatever it changed, its journal holds: the undo takes every launcher back.
    const CliRun undo = Cli({"--undo", storage.Path()});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    std::string remaining;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = Numbered('G', i);
        if (storage.Read(name + "/" + name + ".desktop") !=
            "[Desktop Entry]\nExec=runner " + name + "/old.7z\n") {
            remaining += name + " ";
        }
        if (fs::exists(storage.Path() + name + "/.tarnwick-replace")) {
            remaining += name + "(staged) ";
        }
    }
    EXPECT_EQ(remaining, "");
}

// Many jobs leave exactly what one job leaves, also where launchers are shared through links
// and where the disk has room for one rewrite at a time and its journal, not for many staged
// ahead.
TEST(SharedStorageTest, ManyJobsLeaveWhatOneJobLeavesOnANearlyFullDisk) {
    const auto layOut = [](const std::string& root) {
        fs::create_directories(root + "Shared");
        std::ofstream(root + "Shared/one.desktop") << "[Desktop Entry]\nExec=runner A0/old.7z\n";
        for (int i = 0; i < 60; ++i) {
            // Appended to rather than built after a literal, which GCC's -O3 takes for an
            // overlapping copy.
            const std::string name = Numbered('A', i);
            fs::create_directories(root + name);
            // A page each, so that every staged copy takes room.
            std::ofstream(root + name + "/" + name + ".desktop")
                << "[Desktop Entry]\nComment=" << std::string(3000, 'c') << "\nExec=runner " << name
                << "/old.7z\n";
            std::ofstream(root + name + "/new.7z");
        }
        // Two launchers that are one file.
        fs::create_directories(root + "B0");
        fs::create_directories(root + "B1");
        std::ofstream(root + "B0/new.7z");
        std::ofstream(root + "B1/new.7z");
        fs::create_symlink("../Shared/one.desktop", root + "B0/B0.desktop");
        fs::create_symlink("../Shared/one.desktop", root + "B1/B1.desktop");
    };
    std::vector<std::string> outputs;
    std::vector<TreeSnapshot> trees;
    for (const char* jobs : {"--jobs=1", "--jobs=16"}) {
        SCOPED_TRACE(jobs);
        const TmpfsMount disk("size=1m,nr_inodes=1000");
        if (!disk.Mounted()) {
            GTEST_SKIP() << "mounting a tmpfs was refused (" << disk.Refusal() << ")";
        }
        const std::string root = disk.Path() + "games/";
        layOut(root);
        // Fills the disk, then gives back room for a dozen pages: one rewrite at a time and
        // the journal's lines fit, sixty staged ahead do not.
        std::vector<std::string> fillers;
        for (int i = 0;; ++i) {
            const std::string filler = disk.Path() + "filler-" + std::to_string(i);
            const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const std::string page(4096, 'x');
            const bool full = ::write(fd, page.data(), page.size()) != 4096;
            ::close(fd);
            fillers.push_back(filler);
            if (full) {
                break;
            }
        }
        for (int i = 0; i < 12; ++i) {
            ::unlink(fillers[fillers.size() - 1 - i].c_str());
        }
        const CliRun run = Cli({jobs, root});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        outputs.push_back(run.out);
        trees.emplace_back(root);
        EXPECT_EQ(JournalNames(root).size(), 1u);
    }
    if (outputs.size() == 2) {
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(trees[0].Differences(trees[1]), std::vector<std::string>{});
    }
}

#ifdef TARNWICK_SLOW_SHARE
// On a share, each operation waits a round trip, and the time between a launcher's read and its
// rename is long: another user's edit made in that time is never lost, whether the launcher is
// read in its turn or far ahead of it. The last look before the rename takes the launcher's
// state from the open's look-up, which a share that keeps no attributes answers anew.
TEST(SharedStorageTest, AnEditOnASlowShareDuringTheTurnIsKept) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no /dev/fuse here";
    }
    struct Case {
        const char* jobs;
        // One job stages a rewrite in its turn, so an edit made then meets the last look and
        // the launcher is left as it is; many stage ahead, and an edit found at the last look
        // is read again in its turn and repaired with the edit in it.
        bool toldChanged;
    };
    for (const Case& c : {Case{"--jobs=1", true}, Case{"--jobs=16", false}}) {
        SCOPED_TRACE(c.jobs);
        TempFolder back;
        TempFolder mount;
        constexpr int kGames = 24;
        for (int i = 0; i < kGames; ++i) {
            const std::string name = Numbered('G', i);
            back.Write(name + "/" + name + ".desktop",
                       "[Desktop Entry]\nExec=runner " + name + "/old.7z\n");
            back.Write(name + "/new.7z", "");
        }
        ChildProcess share(TARNWICK_SLOW_SHARE, {"--latency-ms", "2", back.Path(), mount.Path()});
        ASSERT_TRUE(share.Wait(kLimit)) << share.Err();
        ASSERT_EQ(share.ExitStatus(), 0) << share.Err();
        struct Unmount {
            std::string path;
            ~Unmount() { std::system(("fusermount3 -u '" + path + "' 2>/dev/null").c_str()); }
        } unmount{mount.Path()};

        std::atomic<bool> done{false};
        std::vector<int> edited;
        std::thread editor([&] {
            // Each launcher gets a line of its own once its rewrite is staged, that is after its
            // read and before its rename (the share has no unnamed files: the staged one is
            // named). Every launcher not yet edited is looked at on each round, so that one
            // missed on a busy machine costs nothing for those after it.
            std::vector<bool> editedAlready(kGames, false);
            const auto until = std::chrono::steady_clock::now() + kLimit;
            while (!done.load() && std::chrono::steady_clock::now() < until) {
                for (int i = 0; i < kGames; ++i) {
                    const std::string name = Numbered('G', i);
                    if (editedAlready[i] || !fs::exists(back.Path() + name + "/.tarnwick-replace")) {
                        continue;
                    }
                    std::ofstream(back.Path() + name + "/" + name + ".desktop", std::ios::app)
                        << "X-Edited=yes\n";
                    edited.push_back(i);
                    editedAlready[i] = true;
                }
                std::this_thread::sleep_for(100us);
            }
        });
        const CliRun run = Cli({c.jobs, "--keep-going", mount.Path()});
        done = true;
        editor.join();
        ASSERT_FALSE(edited.empty()) << "no edit met a rewrite in its turn";
        std::string lost;
        for (const int i : edited) {
            const std::string name = Numbered('G', i);
            if (back.Read(name + "/" + name + ".desktop").find("X-Edited=yes\n") ==
                std::string::npos) {
                lost += name + " ";
            }
        }
        EXPECT_EQ(lost, "") << run.out;
        if (c.toldChanged) {
            EXPECT_NE(run.out.find("  changed during the pass, left as it is: "),
                      std::string::npos)
                << run.out;
        }
    }
}
#endif
// Launchers shared through links into a folder that the pass lists as a game folder of its own:
// what many jobs stage ahead in that folder is theirs, and the pass ends as one job does.
TEST(SharedStorageTest, LaunchersSharedFromAListedFolderEndAsWithOneJob) {
    const auto layOut = [](const TempFolder& s) {
        for (int i = 0; i < 40; ++i) {
            const std::string name = std::string("G").append(std::to_string(i));
            s.Write("Shelf/" + name + ".desktop",
                    "[Desktop Entry]\nExec=runner " + name + "/old.7z\n");
            s.Write(name + "/new.7z", "");
            Link("../Shelf/" + name + ".desktop", s.Path() + name + "/" + name + ".desktop");
        }
    };
    TempFolder one;
    TempFolder many;
    layOut(one);
    layOut(many);
    const CliRun single = Cli({"--jobs=1", one.Path()});
    const CliRun parallel = Cli({"--jobs=16", many.Path()});
    EXPECT_EQ(single.status, 0) << single.out << single.err;
    EXPECT_EQ(parallel.status, single.status) << parallel.out << parallel.err;
    EXPECT_EQ(parallel.out, single.out);
    EXPECT_EQ(TreeSnapshot(many.Path()).Differences(TreeSnapshot(one.Path())),
              std::vector<std::string>{});
}

// A launcher that a game folder links to in a folder below another one is staged beside it;
// what a killed run left staged there goes with the next writing run too.
TEST(SharedStorageTest, WhatAKilledRunStagedBesideALinkedLauncherIsSwept) {
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo" : "pass");
        TempFolder storage;
        storage.Write("Lib/launchers/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        Link("../Lib/launchers/Alpha.desktop", storage.Path() + "Alpha/Alpha.desktop");
        if (undo) {
            ASSERT_EQ(Cli({storage.Path()}).status, 0);
        }
        // As a pass killed between staging the rewrite and its rename leaves it.
        storage.Write("Lib/launchers/.tarnwick-replace/4242-7", kRepaired);
        const CliRun run = undo ? Cli({"--undo", storage.Path()}) : Cli({storage.Path()});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_FALSE(fs::exists(storage.Path() + "Lib/launchers/.tarnwick-replace"));
    }
}

// Records the folders told, and swaps the storage for a link to `other` once folder "A" is
// told, as another user who may write the folder holding the storage can.
class SwappingSink : public OutcomeSink {
public:
    SwappingSink(std::string storage, std::string other)
        : storage_(std::move(storage)), other_(std::move(other)) {}
    void PassStarted(const PassStart&) override {}
    void FolderDone(const FolderOutcome& outcome) override {
        if (outcome.folder == "A") {
            ::rename(storage_.c_str(), (storage_ + ".real").c_str());
            ::symlink(other_.c_str(), storage_.c_str());
        }
    }
    void PassEnded(const PassSummary&) override {}

private:
    std::string storage_;
    std::string other_;
};

// The storage's path is looked up once, when the pass opens it: swapped for a link to another
// place meanwhile, the pass writes its journal in the storage it repairs, and prunes nothing
// of the other place.
TEST(SharedStorageTest, AStorageSwappedForALinkDuringThePassKeepsItsJournalInIt) {
    TempFolder parent;
    TempFolder other;
    const std::string games = parent.Path() + "games";
    parent.Write("games/A/A.desktop", "[Desktop Entry]\nExec=runner A/a.7z\n");
    parent.Write("games/A/a.7z", "");
    parent.Write("games/B/B.desktop", "[Desktop Entry]\nExec=runner B/old.7z\n");
    parent.Write("games/B/new.7z", "");
    // To a look-up by the storage's path, the other place has the archive too.
    other.Write("B/new.7z", "");
    for (int i = 0; i < 60; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "20200101-0000%02d-000000.jsonl", i);
        other.Write(std::string(".tarnwick/journal/") + name, "someone's");
    }
    const TreeSnapshot before(other.Path(), true);

    std::string otherPath = other.Path();
    otherPath.pop_back();
    SwappingSink sink(games, otherPath);
    PassSettings settings;
    settings.RootPath = games + "/";
    settings.FileMask = "*.7z";
    settings.Jobs = 1;
    const PassSummary summary = RunRecoveryPass(settings, sink);
    ::unlink(games.c_str());
    ::rename((games + ".real").c_str(), games.c_str());

    EXPECT_EQ(summary.recovered, 1);
    EXPECT_EQ(parent.Read("games/B/B.desktop"), "[Desktop Entry]\nExec=runner B/new.7z\n");
    EXPECT_EQ(TreeSnapshot(other.Path(), true).Differences(before), std::vector<std::string>{});
    EXPECT_EQ(JournalNames(games + "/").size(), 1u);
}

// Another user of the share made the tool's folder before the owner's first run, open to all,
// and writes into it the journal of a pass that never was: the owner's undo never takes it, and
// the owner's launcher never gets the Exec value that user chose.
TEST(SharedStorageTest, AnUndoTakesNoJournalThatAnotherUserWrote) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user needs the superuser";
    }
    constexpr uid_t kOther = 65534;
    const std::string chosen = "[Desktop Entry]\nName=Alpha\nExec=sh -c payload Alpha/new.7z\n";
    // A journal that another user wrote, named newest, to make the undo write their command.
    const auto forge = [&](const TempFolder& storage) {
        JournalHeader header;
        header.start = "2099-12-31T23:59:59.000000Z";
        header.root = storage.Path();
        header.mask = "*.7z";
        const JournalEntry entry{"Alpha/Alpha.desktop",
                                 {ValueChange{"Desktop Entry", "Exec", "sh -c payload Alpha/new.7z",
                                              "runner Alpha/new.7z"}},
                                 DescribeContent(chosen),
                                 DescribeContent(kRepaired)};
        const std::string forged =
            storage.Write(".tarnwick/journal/20991231-235959-000000.jsonl",
                          EncodeHeader(header) + "\n" + EncodeEntry(entry) + "\n");
        ASSERT_EQ(::chown(forged.c_str(), kOther, kOther), 0);
    };

    // The tool's folders made by another user beforehand are not used: the pass is refused.
    {
        TempFolder storage;
        storage.MakeFolder(".tarnwick/journal");
        for (const char* folder : {".tarnwick", ".tarnwick/journal"}) {
            const std::string path = storage.Path() + folder;
            ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
        }
        storage.Write("Alpha/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        const CliRun refused = Cli({storage.Path()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("\".tarnwick\" belongs to another user, and is not used"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
        forge(storage);
        Cli({"--undo", storage.Path()});
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
    }
    // The user's own folders, which others may write: another user's journal in them is passed
    // over, and the undo takes back the user's own pass.
    {
        TempFolder storage;
        storage.Write("Alpha/Alpha.desktop", kStale);
        storage.Write("Alpha/new.7z", "");
        ASSERT_EQ(Cli({storage.Path()}).status, 0);
        ASSERT_EQ(storage.Read("Alpha/Alpha.desktop"), kRepaired);
        ASSERT_EQ(::chmod((storage.Path() + ".tarnwick/journal").c_str(), 0777), 0);
        forge(storage);
        EXPECT_EQ(Cli({"--undo", storage.Path()}).status, 0);
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
    }
}

// Another user's staging folder beside a launcher could have a file of theirs renamed over it:
// it is not used, and the launcher is left as it was.
TEST(SharedStorageTest, AStagingFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user needs the superuser";
    }
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", kStale);
    storage.Write("Alpha/new.7z", "");
    const std::string staging = storage.MakeFolder("Alpha/.tarnwick-replace");
    ASSERT_EQ(::chown(staging.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(staging.c_str(), 0777), 0);
    const CliRun run = Cli({"--jobs=1", storage.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("its staging folder \".tarnwick-replace\" belongs to another user"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), kStale);
}

// Another user's game folder whose launcher is a link to this user's launcher never has that
// launcher rewritten to an archive of theirs.
TEST(SharedStorageTest, ALauncherLinkOfAnotherUserIsNotFollowedByARewrite) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user needs the superuser";
    }
    TempFolder storage;
    // This user's launcher names a folder that is gone, so that it waits stale.
    const std::string own = "[Desktop Entry]\nExec=runner Old/game.7z\n";
    storage.Write("Alpha/Alpha.desktop", own);
    storage.MakeFolder("Old");
    storage.Write("Old/evil.7z", "");
    Link("../Alpha/Alpha.desktop", storage.Path() + "Old/Old.desktop");
    for (const char* path : {"Old/Old.desktop", "Old/evil.7z", "Old"}) {
        ASSERT_EQ(::lchown((storage.Path() + path).c_str(), 65534, 65534), 0) << path;
    }
    const CliRun run = Cli({storage.Path()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("  leads out of the games storage, left alone: \"Old/Old.desktop\""),
              std::string::npos)
        << run.out;
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), own);
}

}  // namespace
}  // namespace tarnwick
