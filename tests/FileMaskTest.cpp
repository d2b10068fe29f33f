#include "text/FileMask.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnwick {
namespace {

struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

TEST(FileMaskTest, MatchesAsTheWindowsDirectorySearchDoes) {
#ifdef _WIN32
    // The bytes of UTF-8 "\u00E9" are one character where the ANSI code page is UTF-8, as the
    // programs' manifest asks; two of a single-byte code page, and one of a double-byte code
    // page that takes 0xC3 as a lead byte.
    const bool accentIsOneCharacter = ::GetACP() == CP_UTF8 || CharLength("\xC3\xA9", 0) == 2;
#else
    const bool accentIsOneCharacter = true;
#endif
    const MaskCase cases[] = {
        {"new.7z", "*.7z", true},
        {"GAME.7Z", "*.7z", true},
        {"game.7z", "*.7Z", true},
        {"game.7z.part", "*.7z", false},
        {"game.zip", "*.7z", false},
        {".7z", "*.7z", true},
        {".hidden.7z", "*.7z", true},
        {"Alpha", "*.*", true},
        {"Arena.Gold", "*.*", true},
        {".", "*.*", true},
        {"..", "*.*", true},
        {"Alpha", "Alpha.*", true},
        {"Alpha", "Alpha.", true},
        {"Alpha.7z", "*.", false},
        {"a.b", "?.?", true},
        {"ab.b", "?.?", false},
        {"\xC3\xA9.7z", "?.7z", accentIsOneCharacter},
        {"\xC3\xA9.7z", "??.7z", !accentIsOneCharacter},
        {"\xC3\xA9.7z", "\xC3\xA9.7Z", true},
        {"disk1.iso", "disk?.iso", true},
        {"disk10.iso", "disk?.iso", false},
        {"anything", "*", true},
        {"", "*", true},
        {"abc", "a*b*c", true},
        {"aXbYc", "a*b*c", true},
        {"aXbYcZ", "a*b*c", false},
        {"mississippi", "*sip*", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*x*i", false},
        {"Ärger.7z", "ärger.7z", false},  // only ASCII letters fold
        // a four-byte sequence is one character
        {"\xF0\x9F\x8E\xAE.7z", "?.7z", accentIsOneCharacter},
        {"abc", "", false},
        {"", "", true},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

TEST(FileMaskTest, LongNameAgainstManyStars) {
    // Naive backtracking to every earlier "*" would never finish on this pair.
    const std::string name(5000, 'a');
    EXPECT_FALSE(MatchesMask(name, "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(MatchesMask(name + "b", "*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace tarnwick
