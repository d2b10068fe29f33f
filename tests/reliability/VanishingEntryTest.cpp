// The storage changes under a running pass: folders vanish, a desktop entry file is removed or
// replaced by a folder between the pass's steps. The pass must go on or fail the write with its
// cause, and must never bring back or create anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "platform/StorageRoot.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/RecoveryPass.h"
#include "recovery/RepairExecEntry.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Renders the pass into the log as usual, and changes the storage when the pass reaches a given
// point (its start, after the listing, or the end of a folder), as another program could then.
class MeddlingSink : public ActivityLogSink {
public:
    MeddlingSink(RecordingLog& log, std::string trigger, std::function<void()> meddle)
        : ActivityLogSink(log), trigger_(std::move(trigger)), meddle_(std::move(meddle)) {}
    void PassStarted(const PassStart& start) override {
        ActivityLogSink::PassStarted(start);
        if (trigger_.empty()) {
            meddle_();
        }
    }
    void FolderDone(const FolderOutcome& outcome) override {
        ActivityLogSink::FolderDone(outcome);
        if (outcome.folder == trigger_) {
            meddle_();
        }
    }

private:
    std::string trigger_;
    std::function<void()> meddle_;
};

std::string Entry(const std::string& folder) {
    return "[Desktop Entry]\nName=" + folder + "\nExec=runner " + folder + "/old.7z\n";
}

struct VanishCase {
    const char* name;
    std::string trigger;               // a folder's name, or empty for the pass's start
    std::vector<std::string> remove;   // paths below the root removed at the trigger
    std::vector<std::string> folders;  // paths below the root made folders after that
    std::vector<std::string> lines;    // the pass's log
};

// What another program changes between the listing and a folder's turn, or after a folder, is
// what the pass meets there: a vanished folder or file is one without its desktop entry.
TEST(VanishingEntryTest, PassCopesWithAStorageThatChangesUnderIt) {
    const std::vector<std::string> alphaRepaired = {"Processing \"Alpha\"...",
                                                    "Wrong path in Exec command: \"Alpha/old.7z\"",
                                                    "  changed to: \"Alpha/new.7z\""};
    const std::vector<std::string> bravoRepaired = {"Processing \"Bravo\"...",
                                                    "Wrong path in Exec command: \"Bravo/old.7z\"",
                                                    "  changed to: \"Bravo/new.7z\""};
    const VanishCase cases[] = {
        {"a later folder vanishes",
         "Alpha",
         {"Bravo"},
         {},
         {alphaRepaired[0], alphaRepaired[1], alphaRepaired[2], "Processing \"Bravo\"...",
          "  desktop entry not found: \"Bravo/Bravo.desktop\"", "1 path(es) recovered"}},
        {"a folder vanishes after the listing",
         "",
         {"Alpha"},
         {},
         {"Processing \"Alpha\"...", "  desktop entry not found: \"Alpha/Alpha.desktop\"",
          bravoRepaired[0], bravoRepaired[1], bravoRepaired[2], "1 path(es) recovered"}},
        {"the desktop entry file becomes a folder before it is read",
         "",
         {"Alpha/Alpha.desktop"},
         {"Alpha/Alpha.desktop"},
         {"Processing \"Alpha\"...", "  desktop entry not found: \"Alpha/Alpha.desktop\"",
          bravoRepaired[0], bravoRepaired[1], bravoRepaired[2], "1 path(es) recovered"}},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        for (const std::string folder : {"Alpha", "Bravo"}) {
            storage.Write(folder + "/" + folder + ".desktop", Entry(folder));
            storage.Write(folder + "/new.7z", "");
        }
        std::unique_ptr<TreeSnapshot> meddled;
        RecordingLog log;
        MeddlingSink sink(log, c.trigger, [&] {
            for (const std::string& path : c.remove) {
                fs::remove_all(storage.Path() + path);
            }
            for (const std::string& path : c.folders) {
                storage.MakeFolder(path);
            }
            meddled = std::make_unique<TreeSnapshot>(storage.Path());
        });

        RunRecoveryPass(PassSettings{storage.Path(), "*.7z"}, sink);
        EXPECT_EQ(log.lines, c.lines);
        ASSERT_NE(meddled, nullptr);
        // Only the desktop entry files of folders that the pass reported rewritten changed.
        std::vector<std::string> expected;
        for (const std::string& line : log.lines) {
            if (line.starts_with("  changed to: \"Alpha")) {
                expected.push_back("~Alpha/Alpha.desktop");
            }
            if (line.starts_with("  changed to: \"Bravo")) {
                expected.push_back("~Bravo/Bravo.desktop");
            }
        }
        const TreeSnapshot after(storage.Path());
        std::vector<std::string> differences = meddled->Differences(after);
        // The emptied staging folders of rewrites go with the flush of their folders, which a
        // pass of many jobs gathers: one may still stand when the storage is meddled with.
        std::erase_if(differences, [](const std::string& d) {
            return d.find("/.tarnwick-replace") != std::string::npos;
        });
        // A rewrite before the meddling is already in the snapshot taken then.
        std::erase_if(expected, [&](const std::string& d) {
            return meddled->Entries().count(d.substr(1)) != 0 &&
                   meddled->Entries().at(d.substr(1)).content ==
                       after.Entries().at(d.substr(1)).content;
        });
        EXPECT_EQ(differences, expected);
    }
}

// Between the reads that plan a rewrite and the write that makes it, the file or its folder may
// go: the write then fails with the cause and creates nothing.
TEST(VanishingEntryTest, RewriteOfAFileThatWentSinceItWasReadFailsAndCreatesNothing) {
    const struct {
        const char* name;
        std::string remove;
        std::string folder;  // made after the removal
        std::string cause;
    } cases[] = {
        {"the file vanishes", "Alpha/Alpha.desktop", "", "No such file or directory"},
        {"the file becomes a folder", "Alpha/Alpha.desktop", "Alpha/Alpha.desktop",
         "not a regular file"},
        {"the folder vanishes", "Alpha", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        storage.Write("Alpha/Alpha.desktop", Entry("Alpha"));
        storage.Write("Alpha/new.7z", "");
        const StorageRoot root(storage.Path());
        const RecoveryContext context{storage.Path(), "*.7z", RecoveryMode::Repair, &root};
        InspectedEntry entry = InspectExecEntry("Alpha", "Alpha/Alpha.desktop", context);
        const FolderOutcome& outcome = entry.outcome;
        ASSERT_EQ(outcome.kind, Outcome::Changed);
        fs::remove_all(storage.Path() + c.remove);
        if (!c.folder.empty()) {
            storage.MakeFolder(c.folder);
        }
        const TreeSnapshot before(storage.Path());

        CommitRewrite(entry, context);
        EXPECT_EQ(outcome.kind, Outcome::WriteFailed);
        EXPECT_EQ(outcome.error,
                  "Unable to write to " + storage.Path() + "Alpha/Alpha.desktop: " + c.cause);
        EXPECT_EQ(before.Differences(TreeSnapshot(storage.Path())), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tarnwick
