// The conversions between the tool's text and the system's names, and the exact paths that reach
// every file. The test program runs in the UTF-8 code page of the programs' manifest.
#include "platform/windows/WideText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ExactStorage.h"

namespace tarnwick {
namespace {

std::wstring CurrentFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer, length);
}

TEST(WideTextTest, EveryCharacterConvertsExactlyAndAnIllFormedNameNotAtAll) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's code page is not in force";
    const std::string names[] = {"Café", "Ωmega", "Пример", "ポケモン", "🎮Quest", "Ａ＼Ｂ／Ｃ＂"};
    for (const std::string& name : names) {
        const std::optional<std::wstring> wide = WideFromText(name);
        ASSERT_TRUE(wide) << name;
        EXPECT_EQ(*wide, WideOf(name));
        EXPECT_EQ(TextFromWide(*wide), name);
        EXPECT_EQ(EscapedText(*wide), name);
    }
    // A lone surrogate, which NTFS allows in a name, has no UTF-8: never U+FFFD in its place.
    const std::wstring lone = std::wstring(L"Bad") + wchar_t(0xD800) + L".7z";
    EXPECT_EQ(TextFromWide(lone), std::nullopt);
    EXPECT_EQ(EscapedText(lone), "Bad\\uD800.7z");
    // Bytes that are no UTF-8 name no file.
    EXPECT_EQ(WideFromText("caf\xE9"), std::nullopt);
    EXPECT_EQ(ExactPath("C:\\caf\xE9"), std::nullopt);
}

TEST(WideTextTest, ExactPathNormalisesNothingButDelimitersAndDots) {
    const std::wstring current = CurrentFolder();
    const struct {
        std::string path;
        std::wstring exact;
    } cases[] = {
        {"C:\\Games\\Bros.", L"\\\\?\\C:\\Games\\Bros."},
        {"C:\\Games\\Tail \\x", L"\\\\?\\C:\\Games\\Tail \\x"},
        {"C:\\Games\\aux.7z", L"\\\\?\\C:\\Games\\aux.7z"},
        {"C:/Games/CON/", L"\\\\?\\C:\\Games\\CON\\"},
        {"C:\\Games\\.\\a\\..\\b", L"\\\\?\\C:\\Games\\b"},
        {"C:\\Games\\\\b", L"\\\\?\\C:\\Games\\b"},
        {"C:\\..\\..", L"\\\\?\\C:\\"},
        {"C:\\", L"\\\\?\\C:\\"},
        {"\\\\server\\share\\Games\\Bros.", L"\\\\?\\UNC\\server\\share\\Games\\Bros."},
        {"\\\\?\\C:\\Games\\..\\x.", L"\\\\?\\C:\\Games\\..\\x."},  // as it stands
        {"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        {"Bros.\\Bros.desktop",
         L"\\\\?\\" + current.substr(0, 2) + current.substr(2) + L"\\Bros.\\Bros.desktop"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExactPath(c.path), c.exact) << c.path;
    }
    EXPECT_EQ(ExactPath(""), std::nullopt);
}

TEST(WideTextTest, ADriveRelativePathStartsAtThatDrivesCurrentFolder) {
    ExactStorage storage;
    ASSERT_TRUE(storage.Write("sub/"));
    const std::wstring previous = CurrentFolder();
    ASSERT_TRUE(::SetCurrentDirectoryW(WideOf(storage.Path()).c_str()));
    const std::string drive = storage.Path().substr(0, 2);
    const std::string folder = storage.Path().substr(0, storage.Path().size() - 1);
    EXPECT_EQ(FullPathText(drive), folder + "\\");
    EXPECT_EQ(FullPathText(drive + "sub"), folder + "\\sub");
    EXPECT_EQ(FullPathText("\\x"), drive + "\\x");
    ::SetCurrentDirectoryW(previous.c_str());
}

}  // namespace
}  // namespace tarnwick
