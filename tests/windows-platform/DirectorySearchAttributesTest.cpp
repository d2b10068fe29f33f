// The directory search on Windows: which entries an attribute set lets through, with the
// attributes that the file system keeps.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/DirectorySearch.h"

namespace tarnwick {
namespace {

// Names that the search gives, sorted: the order is the file system's business.
std::vector<std::string> Names(const std::string& pattern, int attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    // A result of 0 means rec holds an entry; anything else ends the loop, so a pattern without a
    // match gives an empty list.
    for (int result = FindFirst(pattern, attr, rec); result == 0; result = FindNext(rec)) {
        names.push_back(rec.Name);
    }
    FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own Game folder with files and folders that differ in their attributes.
// GoogleTest runs TearDown before the fixture's members are destroyed, so the read-only mark is
// gone by the time storage goes.
class DirectorySearchAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Make("plain.7z", 0, false);
        Make("readonly.7z", FILE_ATTRIBUTE_READONLY, false);
        Make("hidden.7z", FILE_ATTRIBUTE_HIDDEN, false);
        Make("system.7z", FILE_ATTRIBUTE_SYSTEM, false);
        Make("both.7z", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false);
        Make("Folder", 0, true);
        Make("HiddenFolder", FILE_ATTRIBUTE_HIDDEN, true);
        Make("SystemFolder", FILE_ATTRIBUTE_SYSTEM, true);
    }
    void TearDown() override {
        // The read-only attribute would keep the folder from being removed.
        ::SetFileAttributesA((root + "readonly.7z").c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // Creates the entry first and marks it afterwards, since a read-only file could not be opened
    // for writing. With attributes 0 the entry keeps what the file system gave it. A failed
    // ASSERT_TRUE leaves only this function, but GoogleTest then skips the test body.
    void Make(const std::string& name, DWORD attributes, bool folder) {
        const std::string path =
            folder ? storage.MakeFolder("Game/" + name) : storage.Write("Game/" + name, "");
        if (attributes != 0) {
            ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes)) << path;
        }
    }

    TempFolder storage;
    // Initialised from storage, so it must stay declared after it.
    const std::string root = storage.Path() + "Game\\";
};

TEST_F(DirectorySearchAttributesTest, AttributeSetDecidesWhichEntriesArePassedOver) {
    using Names_ = std::vector<std::string>;
    // Hidden, system and directory entries come only when their bits are all in the set; read-only
    // and archive bits hold nothing back. So both.7z, hidden and system, is missing for faHidden
    // alone and comes with faHidden | faSysFile. faDirectory adds folders to the plain files
    // instead of replacing them. Names sort by byte, capitals before small letters.
    const struct {
        int attr;
        Names_ expected;
    } cases[] = {
        {0, {"plain.7z", "readonly.7z"}},
        {faReadOnly | faArchive, {"plain.7z", "readonly.7z"}},
        {faHidden, {"hidden.7z", "plain.7z", "readonly.7z"}},
        {faSysFile, {"plain.7z", "readonly.7z", "system.7z"}},
        {faHidden | faSysFile, {"both.7z", "hidden.7z", "plain.7z", "readonly.7z", "system.7z"}},
        {faDirectory, {".", "..", "Folder", "plain.7z", "readonly.7z"}},
        {faDirectory | faHidden,
         {".", "..", "Folder", "HiddenFolder", "hidden.7z", "plain.7z", "readonly.7z"}},
        {faAnyFile,
         {".", "..", "Folder", "HiddenFolder", "SystemFolder", "both.7z", "hidden.7z", "plain.7z",
          "readonly.7z", "system.7z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(root + "*", c.attr), c.expected) << "attr " << c.attr;
    }
}

TEST_F(DirectorySearchAttributesTest, EntryCarriesItsAttributes) {
    const struct {
        const char* name;
        int bits;  // the bits of interest that the entry must have
        // Bits that must be clear. The archive bit is in neither mask, so either state of it
        // passes.
        int absent;
    } cases[] = {
        {"plain.7z", 0, faReadOnly | faHidden | faSysFile | faDirectory},
        {"readonly.7z", faReadOnly, faHidden | faSysFile | faDirectory},
        {"both.7z", faHidden | faSysFile, faDirectory},
        {"HiddenFolder", faHidden | faDirectory, faSysFile},
    };
    for (const auto& c : cases) {
        TSearchRec rec;
        ASSERT_EQ(FindFirst(root + c.name, faAnyFile, rec), 0) << c.name;
        EXPECT_EQ(rec.Name, c.name);
        EXPECT_EQ(rec.Attr & c.bits, c.bits) << c.name;
        EXPECT_EQ(rec.Attr & c.absent, 0) << c.name;
        FindClose(rec);
    }
}

// The names come back as they are stored, not as the pattern spells them.
TEST_F(DirectorySearchAttributesTest, LetterCaseIsIgnoredInFolderAndMask) {
    EXPECT_EQ(Names(storage.Path() + "GAME\\PLAIN.7Z", 0), std::vector<std::string>{"plain.7z"});
    EXPECT_EQ(Names(storage.Path() + "game\\*.7Z", 0),
              (std::vector<std::string>{"plain.7z", "readonly.7z"}));
    // "*.*" also finds Game, which has no dot in its name.
    EXPECT_EQ(Names(storage.Path() + "*.*", faDirectory),
              (std::vector<std::string>{".", "..", "Game"}));
}

}  // namespace
}  // namespace tarnwick
