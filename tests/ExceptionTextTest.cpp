#include "text/ExceptionText.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct DisplayCase {
    const char* message;
    const char* shown;
};

TEST(ExceptionTextTest, AppendsAFullStopOnlyAfterACharacterAboveIt) {
    const DisplayCase cases[] = {
        {"Cannot open the folder", "Cannot open the folder."},
        {"Done.", "Done."},
        {"Wait...", "Wait..."},
        {"", ""},
        // The characters just below and just above "." in code order.
        {"dash-", "dash-"},
        {"slash/", "slash/."},
        {"Stop!", "Stop!"},
        {"one,", "one,"},
        {"(see log)", "(see log)"},
        {"trailing blank ", "trailing blank "},
        {"line\n", "line\n"},
        {"code 0", "code 0."},
        {"\"quoted\"", "\"quoted\""},
        {"ends in ~", "ends in ~."},
        // A byte above 0x7F is a higher code, not a negative one.
        {"caf\xC3\xA9", "caf\xC3\xA9."},
        {"\xFF", "\xFF."},
        {".", "."},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(ExceptionDisplayText(c.message), c.shown) << '"' << c.message << '"';
    }
}

TEST(ExceptionTextTest, KeepsBytesAfterAnEmbeddedNul) {
    const AnsiString message("a\0b", 3);
    EXPECT_EQ(ExceptionDisplayText(message), AnsiString("a\0b.", 4));
}

}  // namespace
}  // namespace tarnwick
