// The file access on Windows: letter case, attributes, devices and files held open by others.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "base/Result.h"
#include "platform/FileSystem.h"
#include "platform/StagedReplacement.h"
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
    TIniFile file(path);
    file.WriteString("Desktop Entry", "Exec", "runner Alpha/new.7z");
    const Status written = file.UpdateFile();
    EXPECT_FALSE(written);
    EXPECT_EQ(WriteFailureMessage(path, written.cause()),
              "Unable to write to " + path + ": the file is read-only");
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

    EXPECT_EQ(CanReplaceFile(path).cause(), "the file is in use by another program");
    const Status result = ReplaceFileContent(path, "new");
    ::CloseHandle(held);
    EXPECT_TRUE(CanReplaceFile(path).ok());
    EXPECT_FALSE(result);
    EXPECT_EQ(result.cause(), "the file is in use by another program");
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

    const Status result = ReplaceFileContent(path, "new");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.cause(), "File exists");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("Alpha"), ".tarnwick-replace Alpha.desktop");
}

// The access control list of the file at `path` in the system's text form; empty when it cannot
// be read.
std::wstring PermissionsOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return std::wstring();
    }
    wchar_t* text = nullptr;
    std::wstring permissions;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        permissions = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return permissions;
}

// A launcher with permissions of its own (none inherited: everyone may change it, users read it)
// keeps them through a rewrite, which writes a new file in its place.
TEST(FileSystemWindowsTest, ReplacementKeepsThePermissionsOfTheFile) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted));
    ASSERT_EQ(
        ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(wanted);
    const std::wstring before = PermissionsOf(path);
    ASSERT_NE(before, L"");
    const std::wstring fresh = PermissionsOf(storage.Write("Alpha/fresh", ""));
    ASSERT_NE(before, fresh) << "a new file would get the same";

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
    EXPECT_EQ(PermissionsOf(path), before);
}

// Its alternate data streams (such as the zone a download came from) stay with it too. A file
// system that keeps no such streams (Wine's) has nothing to keep.
TEST(FileSystemWindowsTest, ReplacementKeepsTheAlternateDataStreams) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
    const HANDLE stream = ::CreateFileA((path + ":Zone.Identifier").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, 0, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "the file system keeps no alternate data streams";
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(stream, "[ZoneTransfer]", 14, &written, nullptr));
    ::CloseHandle(stream);
    if (storage.Listing("Alpha") != "Alpha.desktop") {
        GTEST_SKIP() << "the file system made a file of the stream's name";
    }

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop:Zone.Identifier"), "[ZoneTransfer]");
}

}  // namespace
}  // namespace tarnwick
