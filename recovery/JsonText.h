#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/AnsiString.h"

namespace tarnwick {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// `bytes` with each byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
AnsiString ReplaceInvalidUtf8(std::string_view bytes);

// Standard base64 with padding, and back; nothing back for text that is not such base64.
AnsiString EncodeBase64(std::string_view bytes);
std::optional<AnsiString> DecodeBase64(std::string_view text);

// Stores `bytes` as the text field `name` of `object`; bytes that are not valid UTF-8 are
// written with U+FFFD there and exactly in the field `name`_base64 beside it.
void PutText(nlohmann::json& object, const std::string& name, std::string_view bytes);

// The bytes that PutText stored under `name`: those of `name`_base64 when present, else the
// text field. Nothing when the field is missing or either field is not what PutText writes.
std::optional<AnsiString> GetText(const nlohmann::json& object, const std::string& name);

}  // namespace tarnwick
