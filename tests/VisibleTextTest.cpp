#include "text/VisibleText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(VisibleTextTest, ControlCharactersBecomeEscapesAndBackslashesStayReadable) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Alpha", "Alpha"},
        {"", ""},
        {"Zulu\"...OK\n0 path(es) recovered", "Zulu\"...OK\\x0a0 path(es) recovered"},
        {"a\rb\tc", "a\\x0db\\x09c"},
        {"Esc\x1b[2J", "Esc\\x1b[2J"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // C1 controls in UTF-8; other characters of two bytes stay.
        {"nel\xC2\x85 csi\xC2\x9B", "nel\\u0085 csi\\u009b"},
        {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},
        {"lone \xC2", "lone \xC2"},
        // A backslash before anything that does not read as an escape stands for itself.
        {"Alpha\\old.7z", "Alpha\\old.7z"},
        {"Alpha\\new.7z", "Alpha\\new.7z"},
        {"Golf\\ demo.iso", "Golf\\ demo.iso"},
        {"C:\\\\Games", "C:\\\\Games"},
        {"end\\", "end\\"},
        {"x\\xZ9", "x\\xZ9"},
        {"u\\u12", "u\\u12"},
        // Before what would read as an escape, each backslash of the run is written twice.
        {"Game\\x86.7z", "Game\\\\x86.7z"},
        {"two\\\\x41", "two\\\\\\\\x41"},
        {"u\\u00e9", "u\\\\u00e9"},
        {"line\\\nbreak", "line\\\\\\x0abreak"},
        {"nel\\\xC2\x85", "nel\\\\\\u0085"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace tarnwick
