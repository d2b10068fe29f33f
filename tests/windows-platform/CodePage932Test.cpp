// Text, paths and files in the Japanese ANSI code page 932 (Shift JIS), where the second byte
// of a double-byte character can be "\" (0x5C): such a byte must never count as a delimiter.
// The program's manifest sets the code page; every test first checks that it is in force.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "base/CodePage.h"
#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "recovery/IniFile.h"
#include "recovery/RecoveryPass.h"
#include "text/FileMask.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

// Two characters whose second byte is "\".
const std::string kHyou = "\x95\x5C";  // U+8868, "table"
const std::string kSo = "\x83\x5C";    // U+30BD, katakana SO

class CodePage932Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::GetACP(), 932u) << "the code page was not set"; }
};

TEST_F(CodePage932Test, CharLengthStepsOverDoubleByteCharacters) {
    const struct {
        std::string text;
        std::size_t pos;
        std::size_t length;
    } cases[] = {
        {kHyou, 0, 2},  {"a" + kHyou, 1, 2}, {kHyou, 1, 1},  // a second byte taken on its own
        {"\x95", 0, 1},                                      // a lead byte without its second byte
        {"\xB1", 0, 1},                                      // half-width katakana are single bytes
        {"a\\", 1, 1},  {kHyou, 2, 1},                       // past the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharLength(c.text, c.pos), c.length) << c.text << " at " << c.pos;
    }
}

TEST_F(CodePage932Test, PathRoutinesNeverSplitACharacter) {
    const struct {
        std::string path;
        std::string folder;
        std::string name;
    } splits[] = {
        {"C:\\Games\\" + kHyou, "C:\\Games\\", kHyou},
        {"C:\\" + kHyou + "\\game.7z", "C:\\" + kHyou + "\\", "game.7z"},
        {"C:\\Games\\" + kSo + kHyou + ".exe", "C:\\Games\\", kSo + kHyou + ".exe"},
        {"C:" + kHyou, "C:", kHyou},
    };
    for (const auto& c : splits) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    }

    const struct {
        std::string path;
        std::string ensured;
    } trailing[] = {
        {"D:\\" + kHyou, "D:\\" + kHyou + "\\"},
        {"D:\\" + kHyou + "\\", "D:\\" + kHyou + "\\"},
        {kSo, kSo + "\\"},
    };
    for (const auto& c : trailing) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.ensured) << c.path;
    }

    EXPECT_EQ(ChangeFileExt(kHyou, ".desktop"), kHyou + ".desktop");
    EXPECT_EQ(ChangeFileExt("Arena." + kHyou, ".desktop"), "Arena.desktop");
    EXPECT_EQ(ChangeFileExt(kHyou + ".Gold", ".desktop"), kHyou + ".desktop");

    EXPECT_EQ(ReplaceDelimiters(kHyou + "\\" + kSo + "/game.7z", '/'),
              kHyou + "/" + kSo + "/game.7z");
    EXPECT_EQ(ReplaceDelimiters(kHyou + "/game.7z", '\\'), kHyou + "\\game.7z");
}

// A double-byte character is one character for "?", and its second byte is no letter to fold.
TEST_F(CodePage932Test, MaskMatchesDoubleByteCharactersWhole) {
    const std::string kA = "\x83\x41";   // katakana A; its second byte is "A"
    const std::string kDi = "\x83\x61";  // katakana DI; its second byte is "a"
    const struct {
        std::string name;
        std::string mask;
        bool matches;
    } cases[] = {
        {kSo + ".7z", "?.7z", true},
        {kSo + kHyou + ".7z", "??.7z", true},
        {kSo + kHyou + ".7z", "?.7z", false},
        {kSo + ".7z", kSo + ".7Z", true},
        {kA + ".7z", kDi + ".7z", false},
        {kA + "A.7z", kA + "a.7z", true},
        {"\xB1.7z", "?.7z", true},  // a half-width katakana is a single byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

// A game folder named with such characters: found, tested and rewritten like any other.
TEST_F(CodePage932Test, DoubleByteFolderNamesInTheFileAccess) {
    TempFolder storage;
    const std::string root = storage.Path();
    const std::string folder = root + kSo + kHyou;
    const std::string entry = folder + "\\" + kSo + kHyou + ".desktop";
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string content = "[Desktop Entry]\r\nExec=runner " + kSo + kHyou + "/old.7z\r\n";
    const HANDLE file = ::CreateFileA(entry.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    ::CloseHandle(file);

    TSearchRec rec;
    ASSERT_EQ(FindFirst(root + "*.*", faDirectory, rec), 0);
    std::vector<std::string> names;
    do {
        names.push_back(rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
    EXPECT_NE(std::find(names.begin(), names.end(), kSo + kHyou), names.end());

    EXPECT_TRUE(FileExists(entry));
    EXPECT_FALSE(FileExists(folder));

    const std::string value = "runner " + kSo + kHyou + "/new.7z";
    {
        TIniFile ini(entry);
        EXPECT_EQ(ini.ReadString("Desktop Entry", "Exec", ""), "runner " + kSo + kHyou + "/old.7z");
        ini.WriteString("Desktop Entry", "Exec", value);
        EXPECT_EQ(ini.ReadString("Desktop Entry", "Exec", ""), value);
        EXPECT_TRUE(ini.UpdateFile());
    }
    std::string after;
    ASSERT_EQ(ReadWholeFile(entry, after, kAnyFileSize), FileRead::Done);
    EXPECT_EQ(after, "[Desktop Entry]\r\nExec=" + value + "\r\n");

    names.clear();
    ASSERT_EQ(FindFirst(folder + "\\*", faAnyFile, rec), 0);
    do {
        names.push_back(rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", kSo + kHyou + ".desktop"}));
}

// A whole pass over game folders whose names end in such a character: the second byte is never
// taken for the delimiter, neither in the log's paths nor in the rewritten Exec value.
TEST_F(CodePage932Test, RecoveryPassOverDoubleByteFolderNames) {
    TempFolder storage;
    const std::string game = kSo + kHyou;  // both characters end in the byte of "\"
    const std::string arena = kHyou + ".Gold";
    storage.Write(game + "/" + game + ".desktop",
                  "[Desktop Entry]\nExec=runner " + game + "/old.7z\n");
    storage.Write(game + "/" + kHyou + ".7z", "");
    storage.Write(arena + "/" + kHyou + ".desktop",
                  "[Desktop Entry]\nExec=runner " + arena + "/" + kSo + ".7z\n");
    storage.Write(arena + "/" + kSo + ".7z", "");

    RecordingLog log;
    EXPECT_EQ(RunRecoveryPass(storage.Path(), "*.7z", log), 1);
    const std::vector<std::string> expected = {
        "Processing \"" + game + "\"...",
        "Wrong path in Exec command: \"" + game + "\\old.7z\"",
        "  changed to: \"" + game + "\\" + kHyou + ".7z\"",
        "Processing \"" + arena + "\"...OK",
        "1 path(es) recovered",
    };
    std::vector<std::string> sorted = log.lines;
    // The two folders come in the file system's order; each keeps its own lines together.
    if (sorted.front() != expected.front()) {
        std::rotate(sorted.begin(), sorted.begin() + 1, sorted.end() - 1);
    }
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(storage.Read(game + "/" + game + ".desktop"),
              "[Desktop Entry]\nExec=runner " + game + "/" + kHyou + ".7z\n");
}

}  // namespace
}  // namespace tarnwick
