/*
 * Carries arbitrary bytes through JSON, whose strings hold Unicode text. PutText asks IsValidUtf8
 * whether the bytes can stand as they are; if not, it stores a readable copy from
 * ReplaceInvalidUtf8 and the exact bytes as base64 in a second field, which GetText then prefers.
 * The UTF-8 functions share SequenceLength and step through the input by what it returns, and the
 * base64 pair works on groups of three bytes and four characters.
 */
#include "recovery/JsonText.h"

namespace tarnwick {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when there is none.
std::size_t SequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto continuation = [&](std::size_t i) {
        return i < bytes.size() && (byte(i) & 0xC0) == 0x80;
    };
    // Reads the first byte without a check, so `bytes` must not be empty; both callers loop only
    // while something is left.
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (first >= 0xE0 && first <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        // Overlong forms below U+0800, and the surrogates U+D800..U+DFFF.
        if ((first == 0xE0 && byte(1) < 0xA0) || (first == 0xED && byte(1) > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        // Overlong forms below U+10000, and everything past U+10FFFF.
        if ((first == 0xF0 && byte(1) < 0x90) || (first == 0xF4 && byte(1) > 0x8F)) {
            return 0;
        }
        return 4;
    }
    // Left over are 0x80 to 0xBF, which only continue a sequence, 0xC0 and 0xC1, which could only
    // start overlong forms, and 0xF5 upwards, past U+10FFFF.
    return 0;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

AnsiString ReplaceInvalidUtf8(std::string_view bytes) {
    AnsiString text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // One byte goes, not the whole broken sequence, so a good character right after it
            // survives: E2 82 41 gives U+FFFD twice and then "A".
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

AnsiString EncodeBase64(std::string_view bytes) {
    AnsiString text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        // The bytes fill the group from the top, missing ones as zero bits: "Ma" is 4D 61, the
        // group 4D6100, and comes out as "TWE=".
        text += kBase64[(group >> 18) & 0x3F];
        text += kBase64[(group >> 12) & 0x3F];
        text += left > 1 ? kBase64[(group >> 6) & 0x3F] : '=';
        text += left > 2 ? kBase64[group & 0x3F] : '=';
    }
    return text;
}

std::optional<AnsiString> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    AnsiString bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last four characters may be padded: "TWE=" counts 1 and gives two bytes, "TQ=="
        // counts 2 and gives one. In "T===" the count is still 2, so the second character goes to
        // Base64Value, which has no value for "=", and the text is refused.
        const int padding =
            last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        unsigned group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const int value =
                j >= 4 - static_cast<std::size_t>(padding) ? 0 : Base64Value(text[i + j]);
            if (value < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<unsigned>(value);
        }
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) {
            bytes += static_cast<char>((group >> 8) & 0xFF);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xFF);
        }
    }
    return bytes;
}

void PutText(nlohmann::json& object, const std::string& name, std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        object[name] = std::string(bytes);
        return;
    }
    // nlohmann::json throws by default when it dumps a string that is not UTF-8, so the plain
    // field gets the replaced text.
    object[name] = ReplaceInvalidUtf8(bytes);
    object[name + "_base64"] = EncodeBase64(bytes);
}

std::optional<AnsiString> GetText(const nlohmann::json& object, const std::string& name) {
    const auto text = object.find(name);
    if (text == object.end() || !text->is_string()) {
        return std::nullopt;
    }
    const auto exact = object.find(name + "_base64");
    if (exact == object.end()) {
        return text->get<std::string>();
    }
    if (!exact->is_string()) {
        return std::nullopt;
    }
    // Base64 that does not decode gives nothing rather than the plain field, whose replaced bytes
    // are not the stored ones.
    return DecodeBase64(exact->get_ref<const std::string&>());
}

}  // namespace tarnwick
