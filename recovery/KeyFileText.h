#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// One "key = value" line of a key file's text. The views point into the text it was read from.
struct KeyLine {
    std::size_t group;       // index in KeyFileText::groups of the group it stands in
    std::string_view key;    // the name before "=", blanks around it left out
    std::size_t valueBegin;  // byte position of the value in the text
    std::size_t valueEnd;    // one past its last byte: the line's end, without the CR of a CRLF
};

// The layout of a desktop entry file's text, read in memory: its group headers and key lines
// in the order they stand. Group and key names are case-sensitive; blanks around "=" belong to
// neither name nor value, quotes are not stripped, a line whose first non-blank character is "#"
// is a comment, and a UTF-8 byte order mark before the first line is passed over. Key lines
// before the first group header are left out.
struct KeyFileText {
    std::vector<std::string_view> groups;  // the names between "[" and "]", in order
    std::vector<KeyLine> keys;             // every key line, in order

    // Reads the layout of `text`, which must outlive the result.
    explicit KeyFileText(std::string_view text);

    // The last line of `key` in the groups named `group`: of repeated groups and keys the one
    // the desktop takes; nothing when there is no such group, or no such key in it.
    std::optional<KeyLine> Find(std::string_view group, std::string_view key) const;
};

// One value to put in place of the value of a key line.
struct ValueEdit {
    KeyLine line;
    AnsiString value;
};

// `text` with the value bytes of each edited line replaced by the edit's value and every other
// byte as it was. The edits name distinct lines of a KeyFileText read from `text`, in any order.
AnsiString ReplaceValues(std::string_view text, std::vector<ValueEdit> edits);

}  // namespace tarnwick
