#include "text/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

std::vector<AnsiString> SortedByComparison(std::vector<AnsiString> names) {
    std::sort(names.begin(), names.end(), NameComesBefore);
    return names;
}

// Names that tell the sort's shortcut apart from the comparison: the same up to and past the
// 24 bytes it holds beside each name, different in case only, one the start of another
// within and beyond those bytes, bytes beyond ASCII and the ASCII signs between the cases.
TEST(NameOrderTest, SortByNameGivesTheOrderOfNameComesBefore) {
    const std::vector<AnsiString> names = {
        "alpha",           "Alpha",           "ALPHA",          "alphabet",         "Alphabet",
        "Castle Castle 101854", "Castle castle 101854", "castle Castle 10185", "Castle_Castle",
        "Castle[Castle]",  "Castle~Castle",   "Castle Cas",     "_beta",            "[Fix] Game",
        "Game (EU)",       "game (eu) 2",     "Z",              "z",                "zz",
        "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "e\xCC\x81",  "0123456789abcdefX",
        "0123456789ABCDEFx", "0123456789abcdef", "0123456789abcdef", "0123456789abcde",
        "0123456789ABCDE", "01234567",        "01234567a",      "01234567A",        "0123456",
        "@",               "`",               "{",              "\x7F",             "\xFF",
        "\x80",            "a\xFF",           "A\x80",         "0123456789abcdefghijklmn",
        "0123456789ABCDEFGHIJKLMN", "0123456789abcdefghijklm", "0123456789abcdefghijklmno",
        "0123456789ABCDEFGHIJKLMNo", "0123456789abcdefghijklmN", "0123456789abcdefghijklmnO"};
    std::vector<AnsiString> sorted = names;
    SortByName(sorted);
    EXPECT_EQ(sorted, SortedByComparison(names));
}

// Many names of "a", "A" and now and then "b": most pairs fold alike in their first 24
// bytes, and differ past them, in case alone, or in length.
TEST(NameOrderTest, SortByNameAgreesOnManyNamesOfFewLetters) {
    std::mt19937 random(20261217);
    const std::string letters = "aaaaaaaaAAAAAAAb";
    std::vector<AnsiString> names;
    for (int i = 0; i < 5000; ++i) {
        const std::size_t length = 14 + random() % 18;
        AnsiString name;
        for (std::size_t j = 0; j < length; ++j) {
            name += letters[random() % letters.size()];
        }
        names.push_back(name);
    }
    std::vector<AnsiString> sorted = names;
    SortByName(sorted);
    EXPECT_EQ(sorted, SortedByComparison(names));
}

TEST(NameOrderTest, SortByNameTakesAnEmptyListAndEmptyNames) {
    std::vector<AnsiString> none;
    SortByName(none);
    EXPECT_TRUE(none.empty());
    std::vector<AnsiString> names = {"b", "", "A", ""};
    SortByName(names);
    EXPECT_EQ(names, (std::vector<AnsiString>{"", "", "A", "b"}));
}

}  // namespace
}  // namespace tarnwick
