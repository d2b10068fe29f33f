/*
 * Finds where the value of one key stands in the text of a key file and gives its byte positions
 * in `content`. It walks the text line by line, with inGroup remembering whether the group header
 * asked for has gone by, and stops at the first line of that group with the key's name or at the
 * next header.
 */
#include "recovery/KeyValueSpan.h"

namespace tarnwick {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<KeyValueSpan> FindKeyValue(std::string_view content, std::string_view group,
                                         std::string_view key) {
    // With the mark left in, a header on the first line would not begin with "[" and its group
    // would be missed.
    std::size_t lineStart = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    bool inGroup = false;
    while (lineStart < content.size()) {
        std::size_t lineEnd = content.find('\n', lineStart);
        const std::size_t nextLine =
            lineEnd == std::string_view::npos ? content.size() : lineEnd + 1;
        if (lineEnd == std::string_view::npos) {
            lineEnd = content.size();
        }
        // The CR of a CRLF line ending is not part of the line's text.
        if (lineEnd > lineStart && content[lineEnd - 1] == '\r') {
            --lineEnd;
        }

        std::size_t first = lineStart;
        while (first < lineEnd && IsBlank(content[first])) {
            ++first;
        }
        std::size_t last = lineEnd;
        while (last > first && IsBlank(content[last - 1])) {
            --last;
        }
        const std::string_view text = content.substr(first, last - first);

        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            if (inGroup) {
                return std::nullopt;
            }
            inGroup = text.substr(1, text.size() - 2) == group;
        } else if (inGroup && !text.empty() && text.front() != '#') {
            const std::size_t equals = content.find('=', first);
            if (equals < lineEnd) {
                std::size_t nameEnd = equals;
                while (nameEnd > first && IsBlank(content[nameEnd - 1])) {
                    --nameEnd;
                }
                if (content.substr(first, nameEnd - first) == key) {
                    std::size_t valueBegin = equals + 1;
                    while (valueBegin < lineEnd && IsBlank(content[valueBegin])) {
                        ++valueBegin;
                    }
                    // Counted from the line's start, "Exec = run" has its name end at 4 and gives
                    // the span 7 to 10. A line "Exec=" gives an empty span at its end, and blanks
                    // after a value belong to it.
                    return KeyValueSpan{valueBegin, lineEnd};
                }
            }
        }
        lineStart = nextLine;
    }
    return std::nullopt;
}

}  // namespace tarnwick
