// Game names with dots ("Dr. Mario", "Arena.Gold", "Bros.", "Vol. 2.5"): the launcher that the
// folder's name without its last extension names is taken first, as always; where it is
// missing, the one named after the whole folder name is, and the log names it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "cli/CommandLineTool.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

std::string Entry(const std::string& folder) {
    return "[Desktop Entry]\nExec=runner \"" + folder + "/old.7z\"\n";
}

std::string Repaired(const std::string& folder) {
    return "[Desktop Entry]\nExec=runner \"" + folder + "/new.7z\"\n";
}

// `folder` and `file` joined by the system's delimiter, as the log shows a path.
std::string Shown(const std::string& folder, const std::string& file) {
    return folder + PathDelim + file;
}

TEST(DottedNamesTest, TheLauncherNamedAfterTheWholeFolderNameIsTakenWhereTheRulesOneIsMissing) {
    struct Name {
        std::string folder;
        std::string byRule;  // the launcher's name with the folder's last extension dropped
    };
    const Name names[] = {
        {"Dr. Mario", "Dr.desktop"},
        {"Arena.Gold", "Arena.desktop"},
#ifndef _WIN32
        // Windows drops the dot of such a name on the ordinary paths that this fixture writes;
        // the Windows storage tests make it by its exact name.
        {"Bros.", "Bros.desktop"},
#endif
        {"Vol. 2.5", "Vol. 2.desktop"},
    };
    enum class Present { ByRule, ByFullName, Both, Neither };
    for (const Name& name : names) {
        for (const Present present :
             {Present::ByRule, Present::ByFullName, Present::Both, Present::Neither}) {
            const std::string byFull = name.folder + ".desktop";
            SCOPED_TRACE(name.folder + " " + std::to_string(static_cast<int>(present)));
            TempFolder storage;
            storage.Write(name.folder + "/new.7z", "");
            const bool rule = present == Present::ByRule || present == Present::Both;
            const bool full = present == Present::ByFullName || present == Present::Both;
            if (rule) {
                storage.Write(name.folder + "/" + name.byRule, Entry(name.folder));
            }
            if (full) {
                storage.Write(name.folder + "/" + byFull, Entry(name.folder));
            }

            std::ostringstream out;
            std::ostringstream err;
            const int status = RunCommandLineTool({storage.Path()}, out, err);
            EXPECT_EQ(status, 0) << err.str();

            std::string expected = "Processing \"" + name.folder + "\"...\n";
            if (present == Present::Neither) {
                expected += "  desktop entry not found: \"" + Shown(name.folder, name.byRule) +
                            "\"\nNothing to recover\n";
            } else {
                expected += "Wrong path in Exec command: \"" + Shown(name.folder, "old.7z") +
                            "\"\n  changed to: \"" + Shown(name.folder, "new.7z") + "\"\n";
                if (!rule) {
                    expected += "  desktop entry file: \"" + Shown(name.folder, byFull) + "\"\n";
                }
                expected += "1 path(es) recovered\n";
            }
            EXPECT_EQ(out.str(), expected);
            // The rule's launcher where it is there, else the other; never both.
            if (rule) {
                EXPECT_EQ(storage.Read(name.folder + "/" + name.byRule), Repaired(name.folder));
            }
            if (full) {
                EXPECT_EQ(storage.Read(name.folder + "/" + byFull),
                          rule ? Entry(name.folder) : Repaired(name.folder));
            }
        }
    }
}

// The undo takes the launcher named after the whole folder name back as well.
TEST(DottedNamesTest, AnUndoRestoresTheLauncherNamedAfterTheWholeFolderName) {
    TempFolder storage;
    storage.Write("Dr. Mario/new.7z", "");
    storage.Write("Dr. Mario/Dr. Mario.desktop", Entry("Dr. Mario"));
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunCommandLineTool({storage.Path()}, out, err), 0) << err.str();
    ASSERT_EQ(storage.Read("Dr. Mario/Dr. Mario.desktop"), Repaired("Dr. Mario"));
    std::ostringstream undo;
    EXPECT_EQ(RunCommandLineTool({"--undo", storage.Path()}, undo, err), 0) << err.str();
    EXPECT_EQ(storage.Read("Dr. Mario/Dr. Mario.desktop"), Entry("Dr. Mario"));
}

}  // namespace
}  // namespace tarnwick
