// The resources of tarnwick.exe: the application icon in its five sizes and the version
// information.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Forward slashes become backslashes here: "C:/out/a.exe" turns into "C:\out\a.exe".
const std::string kProgram =
    std::filesystem::path(TARNWICK_WINDOW_PROGRAM).make_preferred().string();

#pragma pack(push, 2)
// These structs are laid over the raw resource bytes, so the 2-byte packing matters: an entry
// takes 14 bytes, not 16, and the entries start at offset 6, not 8.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
    // Stands for the first of `count` entries that lie one after another in the resource.
    IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(ProgramResourcesTest, IconHasFiveSizesOf32BitsPerPixel) {
    // Loading as a data file gives access to the resources without running the program's code.
    const HMODULE program = ::LoadLibraryExA(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << kProgram;
    const HRSRC resource = ::FindResourceA(program, MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    ASSERT_NE(resource, nullptr);
    // The pointer leads into the loaded module, so `group` is valid only until FreeLibrary.
    const auto* group =
        static_cast<const IconGroup*>(::LockResource(::LoadResource(program, resource)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, 1);
    std::set<int> sizes;
    for (WORD i = 0; i < group->count; ++i) {
        const IconGroupEntry& entry = group->entries[i];
        // A byte cannot hold 256, so the format stores that size as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32) << size;
        sizes.insert(size);
        // Each image is there and is the size its entry says.
        const HRSRC image = ::FindResourceA(program, MAKEINTRESOURCEA(entry.id), RT_ICON);
        ASSERT_NE(image, nullptr) << size;
        EXPECT_EQ(::SizeofResource(program, image), entry.bytes);
    }
    // The set alone would hide a repeated size; with the count also 5, each size occurs exactly
    // once.
    EXPECT_EQ(group->count, 5);
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 64, 128, 256}));
    ::FreeLibrary(program);
}

TEST(ProgramResourcesTest, VersionInformationCarriesTheProjectVersion) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(kProgram.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(::GetFileVersionInfoA(kProgram.c_str(), 0, size, data.data()));

    // VerQueryValueA returns pointers into `data`, so the buffer must outlive `fixed` and `text`.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit numbers: 0x00010002 and 0x00030000 give "1.2.3". The fourth
    // number, the low word of the second, is not compared.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, TARNWICK_VERSION);

    char* text = nullptr;
    ASSERT_TRUE(::VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\FileVersion",
                                 reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, TARNWICK_VERSION);
    ASSERT_TRUE(::VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\OriginalFilename",
                                 reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, "tarnwick.exe");
}

}  // namespace
