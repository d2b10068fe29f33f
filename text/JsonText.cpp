/*
 * Carries arbitrary byte strings through JSON, whose strings must be UTF-8. Text that fails the
 * UTF-8 check is stored twice, as it is in its own field and in Base64 beside it, and reading
 * prefers the Base64 copy so that the original bytes come back. The invalid bytes stay in the
 * object until JsonLine serialises it and replaces them.
 */
#include "text/JsonText.h"

namespace tarnwick {

namespace {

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

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused before its missing bytes are
        // read.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // `min` is the smallest code that needs this many bytes, so an overlong form such as C0
        // 80, which decodes to 0, is refused.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

AnsiString Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    AnsiString encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // spill into bits outside its own eight.
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        encoded += kAlphabet[(group >> 18) & 0x3F];
        encoded += kAlphabet[(group >> 12) & 0x3F];
        // A lone "A" (0x41) makes the group 0x410000: indices 16 and 16, then two "=", hence
        // "QQ==".
        encoded += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        encoded += left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return encoded;
}

std::optional<AnsiString> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    AnsiString bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding only ends the last group.
        std::size_t padding = 0;
        if (i + 4 == text.size()) {
            padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        }
        unsigned group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // A padded place adds six zero bits, so the group still fills 24 bits; a "=" anywhere
            // else has no value and refuses the text, as in "Q=A=".
            const int value = j >= 4 - padding ? 0 : Base64Value(text[i + j]);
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

void PutText(nlohmann::ordered_json& object, const char* field, const AnsiString& text) {
    object[field] = text;
    if (!IsValidUtf8(text)) {
        object[AnsiString(field) + "_base64"] = Base64(text);
    }
}

std::optional<AnsiString> GetText(const nlohmann::json& object, const std::string& field) {
    const auto text = object.find(field);
    if (text == object.end() || !text->is_string()) {
        return std::nullopt;
    }
    const auto exact = object.find(field + "_base64");
    if (exact == object.end()) {
        return text->get<std::string>();
    }
    if (!exact->is_string()) {
        return std::nullopt;
    }
    // A damaged exact copy gives nothing rather than falling back to the plain field, which may
    // have lost bytes to replacement.
    return DecodeBase64(exact->get_ref<const std::string&>());
}

void PutOptionalText(nlohmann::ordered_json& object, const char* field, const AnsiString& text) {
    if (text.empty()) {
        // GetText gives nothing for null, so an empty text stored here does not come back as an
        // empty one.
        object[field] = nullptr;
    } else {
        PutText(object, field, text);
    }
}

AnsiString JsonLine(const nlohmann::ordered_json& value) {
    // Without the replace handler, dump would throw on the invalid bytes that PutText leaves in
    // the field.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarnwick
