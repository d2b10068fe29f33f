#include "text/Format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tarnwick {
namespace {

struct FillCase {
    const char* pattern;
    std::initializer_list<AnsiString> values;
    const char* line;
};

TEST(FormatTest, FillPutsEachValueInItsPlaceAsItIs) {
    const FillCase cases[] = {
        {"Undoing the pass of %s", {"2024-05-01"}, "Undoing the pass of 2024-05-01"},
        {"%d file(s) restored", {"3"}, "3 file(s) restored"},
        {"%s  pass  mask \"%s\"  %d change(s)",
         {"t", "*.7z", "2"},
         "t  pass  mask \"*.7z\"  2 change(s)"},
        // A value that holds a directive stays text; the next value takes the next directive.
        {"\"%s\" cannot be used: %s", {"%s%d", "why"}, "\"%s%d\" cannot be used: why"},
        // A "%" before any other character is text, also right before a directive.
        {"100% of %s", {"Alpha"}, "100% of Alpha"},
        {"%%s", {"x"}, "%x"},
        // Directives left without a value stay; values left without a directive are dropped.
        {"%s and %s", {"one"}, "one and %s"},
        {"only %s", {"one", "two"}, "only one"},
        {"no directive", {"one"}, "no directive"},
        {"ends in %", {"one"}, "ends in %"},
        {"", {}, ""},
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(Fill(c.pattern, c.values), c.line) << c.pattern;
    }
}

TEST(FormatTest, FormatReplacesTheFirstDirectiveOfItsKindOnly) {
    EXPECT_EQ(Format("Processing \"%s\"... %s", "Alpha"), "Processing \"Alpha\"... %s");
    EXPECT_EQ(Format("%d of %d", -12), "-12 of %d");
    // A value's own directive is not filled again.
    EXPECT_EQ(Format("[%s]", "%s"), "[%s]");
    EXPECT_EQ(Format("no directive", "x"), "no directive");
    EXPECT_EQ(Format("%s only", 3), "%s only");
}

}  // namespace
}  // namespace tarnwick
