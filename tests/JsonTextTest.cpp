/*
 * Checks that arbitrary bytes, such as file names in an older encoding, can go into a line of JSON
 * and come back unchanged. The UTF-8 check and base64 are tested by themselves first. PutText,
 * JsonLine, the parser and GetText are then run in that order over the same bytes, where the UTF-8
 * check decides which form is expected.
 */
#include "text/JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(JsonTextTest, Utf8Validity) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"Alpha/old.7z", true},      {"\xC3\x84rger", true},  // Ärger
        {"\xF0\x9F\x8E\xAE", true},                           // U+1F3AE
        {"\xC4rger", false},                                  // Latin-1 Ä
        {"\xC0\xAF", false},                                  // overlong "/"
        {"\xED\xA0\x80", false},                              // a surrogate
        {"\xF4\x90\x80\x80", false}, {"end\xE2\x82", false},  // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

TEST(JsonTextTest, Base64RoundTripsEveryByte) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // Steps of 37 give lengths that leave 0, 1 and 2 bytes over a multiple of three in turn (0,
    // 37, 74, ...), so both paddings and the unpadded end occur.
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        const std::string bytes = all.substr(0, length);
        EXPECT_EQ(DecodeBase64(Base64(bytes)), bytes) << length;
    }
    for (const char* bad : {"Zg=", "Z!==", "Zg==Zg==x", "=Zg="}) {
        EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
    }
}

TEST(JsonTextTest, TextThatIsNotUtf8SurvivesALineExactly) {
    // The explicit length 8 keeps the NUL inside the string; built from the literal alone it would
    // end at "nul".
    for (const std::string& bytes :
         {std::string("runner Alpha/old.7z"), std::string("\xC4rger/\xFF.7z"),
          std::string("nul\0byte", 8)}) {
        nlohmann::ordered_json object;
        PutText(object, "old", bytes);
        const std::string line = JsonLine(object);
        const nlohmann::json back = nlohmann::json::parse(line);
        EXPECT_EQ(GetText(back, "old"), bytes) << line;
        EXPECT_EQ(back.contains("old_base64"), !IsValidUtf8(bytes)) << line;
        EXPECT_TRUE(IsValidUtf8(back["old"].get<std::string>())) << line;
    }
    // A field of another type, or base64 that does not decode, gives nothing.
    EXPECT_EQ(GetText(nlohmann::json::parse(R"({"old": 3})"), "old"), std::nullopt);
    // The broken base64 decides, although "old" holds readable text: falling back to "x" would
    // pass off altered bytes as the real ones.
    EXPECT_EQ(GetText(nlohmann::json::parse(R"({"old": "x", "old_base64": "**"})"), "old"),
              std::nullopt);
    EXPECT_EQ(GetText(nlohmann::json::parse(R"({"new": "x"})"), "old"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
