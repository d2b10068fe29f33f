// Names beyond the ANSI code page 1252, as a Windows that does not honour the programs' UTF-8
// code page has them: such a name is never taken for its best-fit look-alike ("Ωmega" for
// "Omega", a fullwidth "＼" for "\"), but reported and left alone. The program's manifest sets
// the code page; every test first checks that it is in force.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "ExactStorage.h"
#include "cli/CommandLineTool.h"
#include "platform/windows/WideText.h"

namespace tarnwick {
namespace {

class CodePage1252Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::GetACP(), 1252u) << "the code page was not set"; }
};

TEST_F(CodePage1252Test, NoCharacterTakesTheNameOfALookAlike) {
    const struct {
        std::wstring wide;
        std::optional<std::string> text;
        std::string shown;
    } cases[] = {
        {L"Caf\u00E9", "Caf\xE9", "Caf\xE9"},
        {L"\u03A9mega", std::nullopt, "\\u03A9mega"},            // best fit: "Omega"
        {L"a\uFF3Cb", std::nullopt, "a\\uFF3Cb"},                // best fit: "a\b"
        {L"a\uFF0Fb", std::nullopt, "a\\uFF0Fb"},                // best fit: "a/b"
        {L"x\uFF02", std::nullopt, "x\\uFF02"},                  // best fit: "x""
        {L"\u30DD", std::nullopt, "\\u30DD"},                    // no fit: "?"
        {L"\U0001F3AEQuest", std::nullopt, "\\U0001F3AEQuest"},  // no fit: "??"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFromWide(c.wide), c.text) << c.shown;
        EXPECT_EQ(EscapedText(c.wide), c.shown);
    }
}

// A pass over a storage whose names hold such characters: each is told with its name shown
// with escapes, and no file changes, neither its own nor the look-alike's.
TEST_F(CodePage1252Test, NamesBeyondTheCodePageAreReportedAndLeftAlone) {
    ExactStorage storage;
    ASSERT_TRUE(storage.Write("Ωmega/Ωmega.desktop", "[Desktop Entry]\nExec=run Ωmega/old.7z\n"));
    ASSERT_TRUE(storage.Write("Ωmega/new.7z"));
    ASSERT_TRUE(storage.Write("Omega/Omega.desktop", "[Desktop Entry]\nExec=run Omega/o.7z\n"));
    ASSERT_TRUE(storage.Write("Omega/o.7z"));
    ASSERT_TRUE(storage.Write("Back＼Slash/Back＼Slash.desktop", "[Desktop Entry]\nExec=x\n"));
    ASSERT_TRUE(storage.Write("Game/Game.desktop", "[Desktop Entry]\nExec=run Game/old.7z\n"));
    ASSERT_TRUE(storage.Write("Game/a／b.7z"));
    ASSERT_TRUE(storage.Write("Game/z.7z"));
    ASSERT_TRUE(storage.Write("Quote/Quote.desktop", "[Desktop Entry]\nExec=run Quote/old.7z\n"));
    ASSERT_TRUE(storage.Write("Quote/x＂.7z"));
    // A launcher in UTF-8 names a folder of this code page in other bytes.
    ASSERT_TRUE(storage.Write("Café/Café.desktop", "[Desktop Entry]\nExec=run Café/old.7z\n"));
    ASSERT_TRUE(storage.Write("Café/new.7z"));
    const auto before = storage.Files();

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLineTool({storage.Path()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Processing \"Back\\uFF3CSlash\"...\n"
              "  name cannot be read exactly: \"Back\\uFF3CSlash\"\n"
              "Processing \"\\u03A9mega\"...\n"
              "  name cannot be read exactly: \"\\u03A9mega\"\n"
              "Processing \"Caf\xE9\"...\n"
              "  path entry in Exec value not found: \"run Caf\xC3\xA9/old.7z\"\n"
              "Processing \"Game\"...\n"
              "Wrong path in Exec command: \"Game\\old.7z\"\n"
              "  name cannot be read exactly: \"Game\\a\\uFF0Fb.7z\"\n"
              "Processing \"Omega\"...OK\n"
              "Processing \"Quote\"...\n"
              "Wrong path in Exec command: \"Quote\\old.7z\"\n"
              "  name cannot be read exactly: \"Quote\\x\\uFF02.7z\"\n"
              "Nothing to recover\n");
    EXPECT_EQ(storage.Files(), before);
}

}  // namespace
}  // namespace tarnwick
