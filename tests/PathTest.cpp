/*
 * Checks the path helpers with tables of inputs and expected results: splitting into folder and
 * name, changing an extension, ensuring a final delimiter and swapping delimiters. The split and
 * trailing tables differ by platform, because only the platform's own delimiters count there.
 */
#include "text/Path.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The two parts joined give the path back, so the folder keeps its delimiter: "/games/" splits
// into "/games/" and an empty name.
struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
};

TEST(PathTest, SplitsAtTheLastDelimiter) {
    const SplitCase cases[] = {
#ifdef _WIN32
        {"C:\\Tools\\tool.exe", "C:\\Tools\\", "tool.exe"},
        {"tool.exe", "", "tool.exe"},
        {"C:tool.exe", "C:", "tool.exe"},
        {"D:", "D:", ""},
        {"D:\\", "D:\\", ""},
        {"\\\\server\\share\\tool.exe", "\\\\server\\share\\", "tool.exe"},
        {"", "", ""},
        // "/" is no delimiter of the tool's own paths.
        {"C:\\Games/Alpha", "C:\\", "Games/Alpha"},
        {"Alpha\\old.7z", "Alpha\\", "old.7z"},
#else
        {"/usr/bin/tarnwick", "/usr/bin/", "tarnwick"},
        {"tarnwick", "", "tarnwick"},
        {"/tarnwick", "/", "tarnwick"},
        {"/games/", "/games/", ""},
        {"", "", ""},
        {"games/Alpha/old.7z", "games/Alpha/", "old.7z"},
        // "\" and ":" are ordinary characters of a Linux name.
        {"/opt/a\\b:c", "/opt/", "a\\b:c"},
        {"/opt/Spiel \xC3\xBC.exe", "/opt/", "Spiel \xC3\xBC.exe"},
#endif
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    }
}

struct ExtensionCase {
    const char* name;
    const char* changed;
};

TEST(PathTest, ChangeFileExtReplacesFromTheLastDotOfTheName) {
    // Only the last dot counts, so "a.b.c" becomes "a.b.desktop". A leading dot counts too, which
    // makes ".cache" all extension, and a name without a dot just gains the new one.
    const ExtensionCase cases[] = {
        {"Alpha", "Alpha.desktop"}, {"Arena.Gold", "Arena.desktop"}, {".cache", ".desktop"},
        {"a.b.c", "a.b.desktop"},   {"Alpha.", "Alpha.desktop"},     {"", ".desktop"},
    };
    for (const ExtensionCase& c : cases) {
        EXPECT_EQ(ChangeFileExt(c.name, ".desktop"), c.changed) << c.name;
    }
    // A dot in a folder name belongs to no extension.
    const std::string folder = std::string("v1.2") + PathDelim;
    // If the dot in "v1.2" were taken, the result would be "v1.desktop" and the file name would be
    // lost.
    EXPECT_EQ(ChangeFileExt(folder + "Alpha", ".desktop"), folder + "Alpha.desktop");
}

struct TrailingCase {
    const char* path;
    const char* ensured;
};

TEST(PathTest, IncludeTrailingPathDelimiterAddsOneOnlyWhenMissing) {
    const TrailingCase cases[] = {
#ifdef _WIN32
        {"D:\\Games", "D:\\Games\\"}, {"D:\\Games\\", "D:\\Games\\"},
        {"D:/Games/", "D:/Games/\\"}, {"D:", "D:\\"},
        {"Games", "Games\\"},         {"/?", "/?\\"},
        {"*.zip", "*.zip\\"},         {"", "\\"},
#else
        {"/games", "/games/"},
        {"/games/", "/games/"},
        {"/", "/"},
        {"", "/"},
        {"games", "games/"},
        {"D:\\Games\\", "D:\\Games\\/"},
        {"/games//", "/games//"},
#endif
    };
    // An empty path gains a delimiter as well. A path is not tidied on the way: on Linux
    // "/games//" stays doubled.
    for (const TrailingCase& c : cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.ensured) << c.path;
    }
}

TEST(PathTest, ReplaceDelimitersTurnsBothSlashesIntoTheGivenOne) {
    EXPECT_EQ(ReplaceDelimiters("Alpha\\disc1/game.7z", '/'), "Alpha/disc1/game.7z");
    EXPECT_EQ(ReplaceDelimiters("Alpha/disc1\\game.7z", '\\'), "Alpha\\disc1\\game.7z");
    EXPECT_EQ(ReplaceDelimiters("no delimiter", '/'), "no delimiter");
}

}  // namespace
}  // namespace tarnwick
