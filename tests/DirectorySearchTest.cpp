/*
 * Checks how a folder is searched by mask and attributes, against real files in a temporary folder
 * made for each test. Most cases go through a helper that runs one search to its end and returns
 * names with attributes, while those about the search record itself drive it by hand. Expected
 * lists are compared whole where order matters, so a missing, extra or misplaced entry fails.
 * Cases that need symbolic links, dot files or names differing only in case are built for systems
 * other than Windows.
 */
#include "platform/DirectorySearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "TempFolder.h"
#include "text/NameOrder.h"

namespace tarnwick {
namespace {

struct Found {
    std::string name;
    int attr;
    bool operator==(const Found&) const = default;
};

// Copies name and attributes out at each step, because the one record is filled anew by the next
// call. The record is closed even if the first call found nothing, so an empty result needs no
// special handling by the caller.
std::vector<Found> Search(const std::string& pattern, int attr) {
    std::vector<Found> found;
    TSearchRec rec;
    for (int result = FindFirst(pattern, attr, rec); result == 0; result = FindNext(rec)) {
        found.push_back({rec.Name, rec.Attr});
    }
    FindClose(rec);
    return found;
}

// Entries that every system lists alike; the Linux-only ones stand below.
class DirectorySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage.Write("readme.txt", "");
        storage.Write("Gamma/GAME.7Z", "");
        storage.Write("Gamma/b.7z", "");
        storage.Write("Gamma/a.zip", "");
        // A folder whose name fits the archive mask: only its attribute tells it from a file, so
        // searches for "*.7z" show whether attributes are respected.
        storage.MakeFolder("Gamma/sub.7z");
    }
    TempFolder storage;
};

// Covers no match, a missing folder and a file used as a folder. One record serves all three, and
// going on after a failed start or closing twice must do no harm.
TEST_F(DirectorySearchTest, NothingFoundGivesNonZero) {
    TSearchRec rec;
    EXPECT_NE(FindFirst(storage.Path() + "Gamma/*.rar", faAnyFile, rec), 0);
    EXPECT_NE(FindNext(rec), 0);
    EXPECT_NE(FindFirst(storage.Path() + "Missing/*.*", faDirectory, rec), 0);
    EXPECT_NE(FindFirst(storage.Path() + "readme.txt/*.*", faDirectory, rec), 0);
    FindClose(rec);
    FindClose(rec);
}

// One order on every system and file system, the one in which NTFS lists names: letters folded
// to upper case, then bytes. So "[Fix] Game" comes after "Game (EU)", as "[" comes after "G",
// though before "game" where letters fold to lower case.
TEST(DirectorySearchOrderTest, EntriesComeInTheOneNameOrder) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> ordered;
    } cases[] = {
        {{"[Fix] Game.7z", "_beta.7z", "Game (EU).7z", "game.7z"},
         {"Game (EU).7z", "game.7z", "[Fix] Game.7z", "_beta.7z"}},
        {{"b.7z", "B_.7z", "a.7z", "^.7z"}, {"a.7z", "b.7z", "B_.7z", "^.7z"}},
        {{"z.7z", "(1).7z", "[1].7z", "`1`.7z", "{1}.7z"},
         {"(1).7z", "z.7z", "[1].7z", "`1`.7z", "{1}.7z"}},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, as names left from an earlier one would join the listing.
        TempFolder storage;
        for (const std::string& name : c.names) {
            storage.Write("G/" + name, "");
        }
        std::vector<std::string> found;
        for (const Found& entry : Search(storage.Path() + "G/*.7z", faAnyFile)) {
            found.push_back(entry.name);
        }
        EXPECT_EQ(found, c.ordered);
    }
}

TEST_F(DirectorySearchTest, ListFoldersGivesFoldersOnlyAndNothingForAMissingFolder) {
    EXPECT_EQ(ListFolders(storage.Path()), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(ListFolders(storage.Path() + "Gamma/"), std::vector<std::string>{"sub.7z"});
    EXPECT_TRUE(ListFolders(storage.Path() + "Missing/").empty());
    EXPECT_TRUE(ListFolders(storage.Path() + "readme.txt/").empty());
}

// The pattern is a full name without wildcards, so there is exactly one match and the very next
// step is already past the end.
TEST_F(DirectorySearchTest, NextAfterTheLastEntryKeepsGivingNonZero) {
    TSearchRec rec;
    ASSERT_EQ(FindFirst(storage.Path() + "Gamma/a.zip", 0, rec), 0);
    EXPECT_EQ(rec.Name, "a.zip");
    EXPECT_NE(FindNext(rec), 0);
    EXPECT_NE(FindNext(rec), 0);
}

// The first search still has matches left when the second starts without a close between them. The
// last check would find one of those "*.7z" entries if the old search lived on.
TEST_F(DirectorySearchTest, StartingAgainEndsTheSearchInHand) {
    TSearchRec rec;
    ASSERT_EQ(FindFirst(storage.Path() + "Gamma/*.7z", faAnyFile, rec), 0);
    ASSERT_EQ(FindFirst(storage.Path() + "Gamma/*.zip", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, "a.zip");
    EXPECT_NE(FindNext(rec), 0);
}

TEST_F(DirectorySearchTest, MaskIgnoresLetterCase) {
    std::vector<std::string> names;
    for (const Found& f : Search(storage.Path() + "Gamma/*.7z", 0)) {
        names.push_back(f.name);
    }
    // Sorted by plain bytes, where "G" comes before "b", so this case doesn't depend on the order
    // of the search.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GAME.7Z", "b.7z"}));
}

TEST_F(DirectorySearchTest, RelativePatternSearchesTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(storage.Path() + "Gamma");
    const std::vector<Found> found = Search("*.zip", faAnyFile);
    // The current folder belongs to the whole process, so it is put back before the ASSERT below,
    // which leaves the test at once when it fails.
    std::filesystem::current_path(previous);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().name, "a.zip");
}

#ifndef _WIN32
// Lets GoogleTest print entries readably when a comparison fails, instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << '{' << f.name << ", " << f.attr << '}';
}

// Linux: hidden means a leading ".", links count as what they point to, and the order is the
// name order that NTFS would give.
class LinuxDirectorySearchTest : public DirectorySearchTest {
protected:
    void SetUp() override {
        DirectorySearchTest::SetUp();
        storage.MakeFolder("Beta");
        storage.MakeFolder("alpha");
        storage.MakeFolder("Alpha");
        storage.MakeFolder(".hidden");
        storage.Write("Gamma/.a.7z", "");
        // Link targets are relative to the folder that holds the link: "Beta" is found beside this
        // one, "nowhere" does not exist, and "b.7z" below means the file in Gamma.
        ASSERT_EQ(::symlink("Beta", (storage.Path() + "LinkToBeta").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (storage.Path() + "Dangling").c_str()), 0);
        ASSERT_EQ(::symlink("b.7z", (storage.Path() + "Gamma/c.7z").c_str()), 0);
    }
};

// Asking for folders adds them to the plain files, hence readme.txt with attribute 0. "*.*" also
// takes names without a dot, such as "Beta". "Alpha" and "alpha" fold to the same letters, so
// bytes decide and the capital comes first.
TEST_F(LinuxDirectorySearchTest, FolderSearchListsFoldersAndFilesInNameOrderWithoutHiddenOnes) {
    const std::vector<Found> expected = {
        {"Alpha", faDirectory}, {"alpha", faDirectory},      {"Beta", faDirectory},
        {"Gamma", faDirectory}, {"LinkToBeta", faDirectory}, {"readme.txt", 0},
    };
    EXPECT_EQ(Search(storage.Path() + "*.*", faDirectory), expected);
}

TEST_F(LinuxDirectorySearchTest, ListFoldersGivesTheFoldersOfTheFolderSearchInItsOrder) {
    std::vector<std::string> folders;
    for (const Found& found : Search(storage.Path() + "*.*", faDirectory)) {
        // The search returns readme.txt too, so files have to be dropped before comparing with
        // ListFolders.
        if ((found.attr & faDirectory) != 0) {
            folders.push_back(found.name);
        }
    }
    EXPECT_EQ(folders, (std::vector<std::string>{"Alpha", "alpha", "Beta", "Gamma", "LinkToBeta"}));
    EXPECT_EQ(ListFolders(storage.Path()), folders);
}

// The listing of the storage is sorted on its own, for its size: in the very order that
// NameComesBefore gives, for names that differ in case only, past their first eight bytes, in
// bytes beyond ASCII, or where one is the start of another.
TEST(LinuxListFoldersTest, ListFoldersSortsAsNameComesBefore) {
    // For example, "castle Castle 10185" is, but for case, the start of "Castle castle 101854",
    // and the names starting "0123456789abcdef" differ only in case or after sixteen bytes.
    const std::vector<std::string> names = {
        "alpha",          "Alpha",           "ALPHA",          "alphabet",        "Alphabet",
        "Castle Castle 101854", "Castle castle 101854", "castle Castle 10185", "Castle_Castle",
        "Castle[Castle]", "Castle~Castle",   "Castle Cas",     "_beta",           "[Fix] Game",
        "Game (EU)",      "game (eu) 2",     "Z",              "z",               "zz",
        "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "e\xCC\x81", "0123456789abcdefX",
        "0123456789ABCDEFx", "0123456789abcdef", "@",           "`",               "{"};
    TempFolder storage;
    for (const std::string& name : names) {
        storage.MakeFolder(name);
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), NameComesBefore);
    EXPECT_EQ(ListFolders(storage.Path()), expected);
}

TEST_F(LinuxDirectorySearchTest, AnyFileSearchPassesOverNothingButDanglingLinks) {
    const std::vector<Found> expected = {
        {".", faHidden | faDirectory},
        {"..", faHidden | faDirectory},
        {".a.7z", faHidden},
        {"b.7z", 0},
        {"c.7z", 0},
        {"GAME.7Z", 0},
        {"sub.7z", faDirectory},
    };
    // The eight are the seven listed above and a.zip, which no "*.7z" mask takes.
    EXPECT_EQ(Search(storage.Path() + "Gamma/*", faAnyFile).size(), 8u);
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.7z", faAnyFile),
              std::vector<Found>(expected.begin() + 2, expected.end()));
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.*", faAnyFile).front(), expected.front());
}

// With no attributes asked for, .a.7z and the folder sub.7z drop out, while the link c.7z stays
// because it points to a plain file.
TEST_F(LinuxDirectorySearchTest, PlainFileSearchPassesOverFoldersAndHiddenFiles) {
    const std::vector<Found> expected = {{"b.7z", 0}, {"c.7z", 0}, {"GAME.7Z", 0}};
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.7z", 0), expected);
}

#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
