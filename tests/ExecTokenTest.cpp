#include "recovery/ExecToken.h"

#include <gtest/gtest.h>

#include <optional>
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

bool NoFile(const AnsiString&) {
    return false;
}

// Found by fuzzing: a folder name holding a double quote, met inside a quoted stretch, once ended
// the stretch inside the name itself and made the token run backwards. The desktop reads such a
// quote as quoting, so there the value is in doubt.
TEST(ExecTokenTest, QuoteInsideTheFolderNameClosesNothing) {
    const struct {
        std::string value;
        std::string folder;
        ExecReading reading;
        TokenSearch outcome;
        std::string path;
    } cases[] = {
        {"runner \"My\"Game/old.7z\"", "My\"Game", ExecReading::Raw, TokenSearch::Found,
         "My\"Game/old.7z"},
        {"sh -c \"runner A\"B/old.7z --full\"", "A\"B", ExecReading::Raw, TokenSearch::Found,
         "A\"B/old.7z"},
        {"runner My\"Game/old.7z", "My\"Game", ExecReading::Raw, TokenSearch::NotRecognised, ""},
        {"runner \"My\"Game/old.7z\"", "My\"Game", ExecReading::Desktop, TokenSearch::NotRecognised,
         ""},
        {"sh -c \"runner A\"B/old.7z --full\"", "A\"B", ExecReading::Desktop,
         TokenSearch::NotRecognised, ""},
        {"runner My\"Game/old.7z", "My\"Game", ExecReading::Desktop, TokenSearch::NotRecognised,
         ""},
        // Escaped, the quote is part of the name.
        {"runner \"My\\\\\"Game/old.7z\"", "My\"Game", ExecReading::Desktop, TokenSearch::Found,
         "My\"Game/old.7z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ExecTokenSearch search = FindExecToken(c.value, c.folder, "*.7z", NoFile, c.reading);
        EXPECT_EQ(search.outcome, c.outcome);
        if (c.outcome == TokenSearch::Found) {
            EXPECT_EQ(search.token.start, c.value.find(c.folder.substr(0, 2)));
            EXPECT_EQ(search.token.path, c.path);
            EXPECT_LE(search.token.start + search.token.length, c.value.size());
        }
    }
}

// The Exec value as the desktop reads it: the key file's escapes, then the quoting and the field
// codes. `run` is the bytes of the value that the token covers, `path` what it names.
TEST(ExecTokenTest, DesktopReadingFindsThePathTheLauncherRuns) {
    const struct {
        const char* name;
        std::string value;
        std::string folder;
        TokenSearch outcome;
        std::string run;
        std::string path;
    } cases[] = {
        {"escaped blank and reserved character", "runner Omega/\\\\#2\\\\ final.7z --x", "Omega",
         TokenSearch::Found, "Omega/\\\\#2\\\\ final.7z", "Omega/#2 final.7z"},
        {"escaped key-file blank inside quotes", "runner \"Omega/#2\\sfinal.7z\" --x", "Omega",
         TokenSearch::Found, "Omega/#2\\sfinal.7z", "Omega/#2 final.7z"},
        {"key-file line break ends the token", "runner Alpha/old.7z\\n--full", "Alpha",
         TokenSearch::Found, "Alpha/old.7z", "Alpha/old.7z"},
        {"key-file blank ends the token", "runner Alpha/old.7z\\s--full", "Alpha",
         TokenSearch::Found, "Alpha/old.7z", "Alpha/old.7z"},
        {"key-file tab ends the token", "runner Alpha/old.7z\\t--full", "Alpha", TokenSearch::Found,
         "Alpha/old.7z", "Alpha/old.7z"},
        {"key-file blank splits the path", "runner Raw\\sp.7z", "Raw", TokenSearch::NotRecognised,
         "", ""},
        {"key-file line break splits the path", "runner Alpha\\new.7z", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"field code glued to the path", "runner Fc/old.7z%u --x", "Fc", TokenSearch::Found,
         "Fc/old.7z", "Fc/old.7z"},
        {"field code after a quoted path", "runner --rom=\"Alpha/old game.7z\"%F", "Alpha",
         TokenSearch::Found, "Alpha/old game.7z", "Alpha/old game.7z"},
        {"field code inside the path", "runner Alpha/old%f.7z", "Alpha", TokenSearch::NotRecognised,
         "", ""},
        {"field code that expands to text", "runner Alpha/old.7z%c", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"folder in its Desktop Entry spelling", "runner 100%%/old.7z", "100%", TokenSearch::Found,
         "100%%/old.7z", "100%/old.7z"},
        {"single percent of a folder is a field code", "runner 100%/old.7z", "100%",
         TokenSearch::NotRecognised, "", ""},
        {"lone backslash is a delimiter", "runner Alpha\\old.7z", "Alpha", TokenSearch::Found,
         "Alpha\\old.7z", "Alpha\\old.7z"},
        {"escaped backslash is no delimiter", "runner Alpha\\\\old.7z", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"backslash of a name", "runner \"Alpha/a\\\\b.7z\"", "Alpha", TokenSearch::NotRecognised,
         "", ""},
        {"folder with a blank, unquoted", "runner My Game/old.7z", "My Game",
         TokenSearch::NotRecognised, "", ""},
        {"folder in a comment", "runner # Alpha/old.7z", "Alpha", TokenSearch::NotRecognised, "",
         ""},
        {"single quotes", "runner 'Alpha/old.7z'", "Alpha", TokenSearch::NotRecognised, "", ""},
        {"carriage return after the path", "runner Alpha/old.7z\\r--x", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"quote that does not bound the token", "runner \"Alpha/old\".7z", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"quotes around the folder alone", "runner \"Alpha\"/old.7z", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"backslash of the folder's name", "runner \"A\\\\B/old.7z\"", "A\\B",
         TokenSearch::NotRecognised, "", ""},
        {"quote left open", "runner \"Alpha/old.7z", "Alpha", TokenSearch::NotRecognised, "", ""},
        // Found by fuzzing: GLib refuses the whole value, whether a quote of the path's own was
        // left open or one after it.
        {"quote left open after the path", "runner Alpha/old.7z --x\"", "Alpha",
         TokenSearch::NotRecognised, "", ""},
        {"shell command with a field code", "sh -c \"runner Alpha/old.7z --file %f\"", "Alpha",
         TokenSearch::Found, "Alpha/old.7z", "Alpha/old.7z"},
        {"other letter case", "runner alpha/old.7z", "Alpha", TokenSearch::NotFound, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExecTokenSearch search =
            FindExecToken(c.value, c.folder, "*.7z", NoFile, ExecReading::Desktop);
        EXPECT_EQ(search.outcome, c.outcome);
        if (search.outcome == TokenSearch::Found) {
            EXPECT_EQ(c.value.substr(search.token.start, search.token.length), c.run);
            EXPECT_EQ(search.token.path, c.path);
        }
    }
}

// The raw reading, the Windows one, takes the text as it stands: "\\" is a path delimiter
// wherever it stands, only a blank or a tab ends an unquoted token, and the folder is also found
// in its Desktop Entry spelling.
TEST(ExecTokenTest, RawReadingTakesTheTextAsItStands) {
    const struct {
        std::string value;
        std::string folder;
        std::string path;
        std::string spelling;
    } cases[] = {
        {"runner Alpha\\new.7z", "Alpha", "Alpha\\new.7z", "Alpha"},
        {"runner Raw\\sp.7z --x", "Raw", "Raw\\sp.7z", "Raw"},
        {"runner Fc/old.7z%u --x", "Fc", "Fc/old.7z%u", "Fc"},
        {"runner 100%%/old.7z", "100%", "100%/old.7z", "100%%"},
        {"runner 100%/old.7z", "100%", "100%/old.7z", "100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ExecTokenSearch search =
            FindExecToken(c.value, c.folder, "*.7z", NoFile, ExecReading::Raw);
        ASSERT_EQ(search.outcome, TokenSearch::Found);
        EXPECT_EQ(search.token.path, c.path);
        EXPECT_EQ(search.token.folder, c.spelling);
        EXPECT_EQ(EncodeExecToken(c.folder, "new.7z", search.token), c.spelling + "/new.7z");
    }
}

// The new token keeps the folder as the value spelled it, and is never something the desktop
// would read otherwise or refuse.
TEST(ExecTokenTest, NewTokenKeepsTheFolderSpellingAndReadsAsTheArchive) {
    const struct {
        const char* name;
        std::string value;
        std::string folder;
        std::string archive;
        std::optional<std::string> token;
    } cases[] = {
        {"percent of the folder", "runner 100%%/old.7z", "100%", "50% off.7z",
         "\"100%%/50%% off.7z\""},
        {"escapes of the folder in quotes", "runner \"My\\sGame/old.7z\"", "My Game", "new.7z",
         "My\\sGame/new.7z"},
        {"escapes of the folder without quotes", "runner Omega\\\\#2/old.7z", "Omega#2", "new.7z",
         "Omega\\\\#2/new.7z"},
        {"quotes would change the escapes", "runner Omega\\\\#2/old.7z", "Omega#2", "new game.7z",
         std::nullopt},
        // Found by fuzzing: a quote put after a lone backslash would read as an escaped quote.
        {"quotes after a lone backslash", "runner Games\\Alpha/old.7z", "Alpha", "new game.7z",
         std::nullopt},
        {"no quotes needed after a lone backslash", "runner Games\\Alpha/old.7z", "Alpha", "new.7z",
         "Alpha/new.7z"},
        {"name that is not UTF-8", "runner Alpha/old.7z", "Alpha", "n\xFF.7z", std::nullopt},
        {"truncated UTF-8", "runner Alpha/old.7z", "Alpha", "n\xC3.7z", std::nullopt},
        {"UTF-8 surrogate", "runner Alpha/old.7z", "Alpha", "n\xED\xA0\x80.7z", std::nullopt},
        {"UTF-8 name", "runner Alpha/old.7z", "Alpha", "n\xC3\xA4\xF0\x9F\x8E\xAE.7z",
         "Alpha/n\xC3\xA4\xF0\x9F\x8E\xAE.7z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExecTokenSearch search =
            FindExecToken(c.value, c.folder, "*.7z", NoFile, ExecReading::Desktop);
        ASSERT_EQ(search.outcome, TokenSearch::Found);
        EXPECT_EQ(EncodeExecToken(c.folder, c.archive, search.token), c.token);
    }
    // Windows names are in the ANSI code page, never checked as UTF-8.
    const ExecTokenSearch raw =
        FindExecToken("runner Alpha/old.7z", "Alpha", "*.7z", NoFile, ExecReading::Raw);
    EXPECT_EQ(EncodeExecToken("Alpha", "n\xFF.7z", raw.token), "Alpha/n\xFF.7z");
}

}  // namespace
}  // namespace tarnwick
