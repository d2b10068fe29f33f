#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

// Where a key's value stands in the text of a desktop entry file: bytes [begin, end).
struct KeyValueSpan {
    std::size_t begin;
    std::size_t end;
};

// The value of `key` in the first group named `group` of `content`, read as TIniFile reads it
// (blanks around "=" belong to neither side, "#" starts a comment line, CR of a CRLF line ending
// and a leading UTF-8 byte order mark are passed over); nothing when the group or the key is
// missing.
std::optional<KeyValueSpan> FindKeyValue(std::string_view content, std::string_view group,
                                         std::string_view key);

}  // namespace tarnwick
