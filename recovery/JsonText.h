#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/AnsiString.h"

namespace tarnwick {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `bytes` in the standard Base64 alphabet, padded with "=".
AnsiString Base64(std::string_view bytes);

// Sets `object[field]` to `text`. Where `text` is not valid UTF-8, the field holds it with each
// invalid sequence shown as U+FFFD, and `<field>_base64` beside it holds its exact bytes.
void PutText(nlohmann::ordered_json& object, const char* field, const AnsiString& text);

// `value` as one line of JSON: no line break inside, invalid UTF-8 shown as U+FFFD.
AnsiString JsonLine(const nlohmann::ordered_json& value);

}  // namespace tarnwick
