#include "platform/DirectorySearch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempFolder.h"

namespace tarnwick {
namespace {

struct Found {
    std::string name;
    int attr;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << '{' << f.name << ", " << f.attr << '}';
}

std::vector<Found> Search(const std::string& pattern, int attr) {
    std::vector<Found> found;
    TSearchRec rec;
    for (int result = FindFirst(pattern, attr, rec); result == 0; result = FindNext(rec)) {
        found.push_back({rec.Name, rec.Attr});
    }
    FindClose(rec);
    return found;
}

class DirectorySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage.MakeFolder("Beta");
        storage.MakeFolder("alpha");
        storage.MakeFolder("Alpha");
        storage.MakeFolder(".hidden");
        storage.Write("readme.txt", "");
        storage.Write("Gamma/GAME.7Z", "");
        storage.Write("Gamma/b.7z", "");
        storage.Write("Gamma/.a.7z", "");
        storage.Write("Gamma/a.zip", "");
        storage.MakeFolder("Gamma/sub.7z");
        ASSERT_EQ(::symlink("Beta", (storage.Path() + "LinkToBeta").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (storage.Path() + "Dangling").c_str()), 0);
        ASSERT_EQ(::symlink("b.7z", (storage.Path() + "Gamma/c.7z").c_str()), 0);
    }
    TempFolder storage;
};

TEST_F(DirectorySearchTest, FolderSearchListsFoldersAndFilesInNameOrderWithoutHiddenOnes) {
    const std::vector<Found> expected = {
        {"Alpha", faDirectory}, {"alpha", faDirectory},      {"Beta", faDirectory},
        {"Gamma", faDirectory}, {"LinkToBeta", faDirectory}, {"readme.txt", 0},
    };
    EXPECT_EQ(Search(storage.Path() + "*.*", faDirectory), expected);
}

TEST_F(DirectorySearchTest, AnyFileSearchPassesOverNothingButDanglingLinks) {
    const std::vector<Found> expected = {
        {".", faHidden | faDirectory},
        {"..", faHidden | faDirectory},
        {".a.7z", faHidden},
        {"b.7z", 0},
        {"c.7z", 0},
        {"GAME.7Z", 0},
        {"sub.7z", faDirectory},
    };
    EXPECT_EQ(Search(storage.Path() + "Gamma/*", faAnyFile).size(), 8u);
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.7z", faAnyFile),
              std::vector<Found>(expected.begin() + 2, expected.end()));
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.*", faAnyFile).front(), expected.front());
}

TEST_F(DirectorySearchTest, PlainFileSearchPassesOverFoldersAndHiddenFiles) {
    const std::vector<Found> expected = {{"b.7z", 0}, {"c.7z", 0}, {"GAME.7Z", 0}};
    EXPECT_EQ(Search(storage.Path() + "Gamma/*.7z", 0), expected);
}

TEST_F(DirectorySearchTest, NothingFoundGivesNonZero) {
    TSearchRec rec;
    EXPECT_NE(FindFirst(storage.Path() + "Gamma/*.rar", faAnyFile, rec), 0);
    EXPECT_NE(FindNext(rec), 0);
    EXPECT_NE(FindFirst(storage.Path() + "Missing/*.*", faDirectory, rec), 0);
    EXPECT_NE(FindFirst(storage.Path() + "readme.txt/*.*", faDirectory, rec), 0);
    FindClose(rec);
    FindClose(rec);
}

TEST_F(DirectorySearchTest, NextAfterTheLastEntryKeepsGivingNonZero) {
    TSearchRec rec;
    ASSERT_EQ(FindFirst(storage.Path() + "Gamma/a.zip", 0, rec), 0);
    EXPECT_EQ(rec.Name, "a.zip");
    EXPECT_NE(FindNext(rec), 0);
    EXPECT_NE(FindNext(rec), 0);
}

TEST_F(DirectorySearchTest, RelativePatternSearchesTheCurrentFolder) {
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir((storage.Path() + "Gamma").c_str()), 0);
    const std::vector<Found> found = Search("*.zip", faAnyFile);
    ASSERT_EQ(::chdir(previous), 0);
    ::free(previous);
    EXPECT_EQ(found, (std::vector<Found>{{"a.zip", 0}}));
}

}  // namespace
}  // namespace tarnwick
