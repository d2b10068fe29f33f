#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/AnsiString.h"

namespace tarnwick {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `bytes` in the standard Base64 alphabet, padded with "=".
AnsiString Base64(std::string_view bytes);

// The bytes of the standard Base64 text `text`; nothing when it is not such text.
std::optional<AnsiString> DecodeBase64(std::string_view text);

// Sets `object[field]` to `text`. Where `text` is not valid UTF-8, the field holds it with each
// invalid sequence shown as U+FFFD, and `<field>_base64` beside it holds its exact bytes.
void PutText(nlohmann::ordered_json& object, const char* field, const AnsiString& text);

// The exact bytes that PutText stored under `field`: those of `<field>_base64` when present,
// else the text. Nothing when the field is missing or either field is not what PutText writes.
std::optional<AnsiString> GetText(const nlohmann::json& object, const std::string& field);

// Sets `object[field]` to null where `text` is empty, else as PutText does.
void PutOptionalText(nlohmann::ordered_json& object, const char* field, const AnsiString& text);

// `value` as one line of JSON: no line break inside, invalid UTF-8 shown as U+FFFD.
AnsiString JsonLine(const nlohmann::ordered_json& value);

}  // namespace tarnwick
