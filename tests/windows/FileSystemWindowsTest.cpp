// The file access on Windows: letter case, attributes, devices and files held open by others.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "recovery/IniFile.h"

namespace tarnwick {
namespace {

DWORD AttributesOf(const std::string& path) {
    return ::GetFileAttributesA(path.c_str());
}

TEST(FileSystemWindowsTest, FileExistsIgnoresLetterCase) {
    TempFolder storage;
    storage.Write("Alpha/old.7z", "x");
    for (const char* relative : {"Alpha\\old.7z", "ALPHA\\OLD.7Z", "alpha/Old.7z"}) {
        EXPECT_TRUE(FileExists(storage.Path() + relative)) << relative;
    }
    EXPECT_FALSE(FileExists(storage.Path() + "ALPHA"));
}

TEST(FileSystemWindowsTest, DevicesAreNoFiles) {
    std::string content = "stale";
    EXPECT_EQ(ReadWholeFile("NUL", content, kAnyFileSize), FileRead::Failed);
    EXPECT_EQ(content, "");
    EXPECT_FALSE(FileExists("NUL"));
}

TEST(FileSystemWindowsTest, ReplaceFileContentKeepsAttributesAndMarksTheFileChanged) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
    EXPECT_EQ(AttributesOf(path),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE});
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
}

TEST(FileSystemWindowsTest, ReplaceFileContentKeepsTheSpellingOfTheName) {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", "old");
    ASSERT_TRUE(ReplaceFileContent(storage.Path() + "ALPHA\\ALPHA.DESKTOP", "new"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
    EXPECT_EQ(storage.Listing(), "Alpha");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
}

TEST(FileSystemWindowsTest, ReadOnlyAttributeRefusesTheWrite) {
    TempFolder storage;
    const std::string content = "[Desktop Entry]\r\nExec=runner Alpha/old.7z\r\n";
    const std::string path = storage.Write("Alpha/Alpha.desktop", content);
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(ReplaceFileContent(path, "new"));
    try {
        TIniFile(path).WriteString("Desktop Entry", "Exec", "runner Alpha/new.7z");
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path + ": the file is read-only");
    }
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), content);
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
    EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program that holds the file open without letting it be deleted or renamed keeps the
// replacement from happening: the old content stays, and nothing is left beside it.
TEST(FileSystemWindowsTest, FileHeldOpenByAnotherProgramIsLeftAsItWas) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    const HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(ReplaceFileProblem(path), "the file is in use by another program");
    const FileWriteResult result = ReplaceFileContent(path, "new");
    ::CloseHandle(held);
    EXPECT_EQ(ReplaceFileProblem(path), "");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.problem, "the file is in use by another program");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
}

// A process killed in the middle of a write leaves its new content in the hidden staging folder
// beside the file. The next write leaves that alone and still succeeds; the folder is hidden
// even when it came without the attribute.
TEST(FileSystemWindowsTest, StagingFolderLeftByAKilledWriteIsKeptHidden) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    storage.Write("Alpha/.tarnwick-replace/4711-0", "half");
    const std::string staging = storage.Path() + "Alpha\\.tarnwick-replace";

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
    EXPECT_EQ(storage.Listing("Alpha"), ".tarnwick-replace Alpha.desktop");
    EXPECT_EQ(storage.Listing("Alpha/.tarnwick-replace"), "4711-0");
    EXPECT_EQ(AttributesOf(staging) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY});
}

// Something else under the staging folder's name keeps the write from happening, with a reason.
TEST(FileSystemWindowsTest, FileInThePlaceOfTheStagingFolderRefusesTheWrite) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    storage.Write("Alpha/.tarnwick-replace", "");

    const FileWriteResult result = ReplaceFileContent(path, "new");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.problem, "File exists");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("Alpha"), ".tarnwick-replace Alpha.desktop");
}

}  // namespace
}  // namespace tarnwick
