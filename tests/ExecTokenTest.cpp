#include "recovery/ExecToken.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tarnwick {
namespace {

// A quoted run of millions of words after the folder name: only the blanks that can end a path
// that a file could have are tried, so that the search ends at once rather than after hours.
TEST(ExecTokenTest, HugeQuotedRunTestsOnlyPathsThatCanExist) {
    std::string words;
    while (words.size() < 2'000'000) {
        words += "word ";
    }
    const std::string value = "runner \"Alpha/" + words + "\"";
    std::size_t tested = 0;
    ExecTokenSearch search;
    ASSERT_NO_THROW(search = FindExecToken(value, "Alpha", "*.7z", [&](const AnsiString& path) {
                        // Ends the search at the first path that no file can have, so that a fault
                        // shows at once.
                        if (path.size() > 4096) {
                            throw std::length_error("tested a path of " +
                                                    std::to_string(path.size()) + " bytes");
                        }
                        ++tested;
                        return false;
                    }));
    EXPECT_EQ(search.outcome, TokenSearch::NotRecognised);
    EXPECT_GT(tested, 0u);
    EXPECT_LE(tested, 4096u / 5 + 1);
}

// Within that length the rule is as before: the run up to a blank that names a file is taken.
TEST(ExecTokenTest, QuotedRunNearTheLimitStillFindsItsFile) {
    const std::string name = std::string(4000, 'n') + ".7z";
    const std::string value = "sh -c \"runner Alpha/" + name + " --full\"";
    const ExecTokenSearch search = FindExecToken(
        value, "Alpha", "*.7z", [&](const AnsiString& path) { return path == "Alpha/" + name; });
    ASSERT_EQ(search.outcome, TokenSearch::Found);
    EXPECT_EQ(search.token.path, "Alpha/" + name);
    EXPECT_EQ(search.token.start, value.find("Alpha"));
}

// Found by fuzzing: a folder name holding a double quote, met inside a quoted stretch, once ended
// the stretch inside the name itself and made the token run backwards.
TEST(ExecTokenTest, QuoteInsideTheFolderNameClosesNothing) {
    const struct {
        std::string value;
        std::string folder;
        TokenSearch outcome;
        std::string path;
    } cases[] = {
        {"runner \"My\"Game/old.7z\"", "My\"Game", TokenSearch::Found, "My\"Game/old.7z"},
        {"sh -c \"runner A\"B/old.7z --full\"", "A\"B", TokenSearch::Found, "A\"B/old.7z"},
        {"runner My\"Game/old.7z", "My\"Game", TokenSearch::NotRecognised, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ExecTokenSearch search =
            FindExecToken(c.value, c.folder, "*.7z", [](const AnsiString&) { return false; });
        EXPECT_EQ(search.outcome, c.outcome);
        if (c.outcome == TokenSearch::Found) {
            EXPECT_EQ(search.token.start, c.value.find(c.folder));
            EXPECT_EQ(search.token.path, c.path);
            EXPECT_LE(search.token.start + search.token.length, c.value.size());
        }
    }
}

}  // namespace
}  // namespace tarnwick
