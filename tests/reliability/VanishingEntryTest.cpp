// The storage changes under a running pass: folders vanish, a desktop entry file is removed or
// replaced by a folder between the pass's steps. The pass must go on or stop with the failed
// write, and must never bring back or create anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RecordingLog.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "recovery/IniFile.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A log that changes the storage when a given line is added, as another program could at that
// moment of the pass.
class MeddlingLog : public RecordingLog {
public:
    MeddlingLog(std::string trigger, std::function<void()> meddle)
        : trigger_(std::move(trigger)), meddle_(std::move(meddle)) {}
    void Add(const std::string& line) override {
        RecordingLog::Add(line);
        if (line == trigger_) {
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
    std::string trigger;
    std::vector<std::string> remove;   // paths below the root removed at the trigger
    std::vector<std::string> folders;  // paths below the root made folders after that
    std::vector<std::string> lines;    // the pass's log
    std::string failure = "";          // the message that ends the pass, if one does
};

TEST(VanishingEntryTest, PassCopesWithAStorageThatChangesUnderIt) {
    const std::string wrongAlpha = "Wrong path in Exec command: \"Alpha/old.7z\"";
    const std::vector<std::string> bravoRepaired = {"Processing \"Bravo\"...",
                                                    "Wrong path in Exec command: \"Bravo/old.7z\"",
                                                    "  changed to: \"Bravo/new.7z\""};
    const VanishCase cases[] = {
        {"a later folder vanishes",
         "Processing \"Alpha\"...",
         {"Bravo"},
         {},
         {"Processing \"Alpha\"...", wrongAlpha, "  changed to: \"Alpha/new.7z\"",
          "Processing \"Bravo\"...", "  desktop entry not found: \"Bravo/Bravo.desktop\"",
          "1 path(es) recovered"}},
        {"the folder in hand vanishes before its archive search",
         wrongAlpha,
         {"Alpha"},
         {},
         {"Processing \"Alpha\"...", wrongAlpha, "  game archive not found", bravoRepaired[0],
          bravoRepaired[1], bravoRepaired[2], "1 path(es) recovered"}},
        {"the desktop entry file vanishes before its rewrite",
         wrongAlpha,
         {"Alpha/Alpha.desktop"},
         {},
         {"Processing \"Alpha\"...", wrongAlpha},
         "Alpha/Alpha.desktop"},
        {"the desktop entry file becomes a folder before it is read",
         "Processing \"Alpha\"...",
         {"Alpha/Alpha.desktop"},
         {"Alpha/Alpha.desktop"},
         {"Processing \"Alpha\"...", "  desktop entry not found: \"Alpha/Alpha.desktop\"",
          bravoRepaired[0], bravoRepaired[1], bravoRepaired[2], "1 path(es) recovered"}},
        {"the desktop entry file becomes a folder before its rewrite",
         wrongAlpha,
         {"Alpha/Alpha.desktop"},
         {"Alpha/Alpha.desktop"},
         {"Processing \"Alpha\"...", wrongAlpha},
         "Alpha/Alpha.desktop"},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        for (const std::string folder : {"Alpha", "Bravo"}) {
            storage.Write(folder + "/" + folder + ".desktop", Entry(folder));
            storage.Write(folder + "/new.7z", "");
        }
        std::unique_ptr<TreeSnapshot> meddled;
        MeddlingLog log(c.trigger, [&] {
            for (const std::string& path : c.remove) {
                fs::remove_all(storage.Path() + path);
            }
            for (const std::string& path : c.folders) {
                storage.MakeFolder(path);
            }
            meddled = std::make_unique<TreeSnapshot>(storage.Path());
        });

        std::string failure;
        try {
            RunRecoveryPass(storage.Path(), "*.7z", log);
        } catch (const EIniFileException& e) {
            failure = e.Message();
        }
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(failure,
                  c.failure.empty() ? "" : "Unable to write to " + storage.Path() + c.failure);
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
        // A rewrite before the meddling is already in the snapshot taken then.
        std::erase_if(expected, [&](const std::string& d) {
            return meddled->Entries().count(d.substr(1)) != 0 &&
                   meddled->Entries().at(d.substr(1)).content ==
                       after.Entries().at(d.substr(1)).content;
        });
        EXPECT_EQ(differences, expected);
    }
}

}  // namespace
}  // namespace tarnwick
