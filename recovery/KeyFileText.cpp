#include "recovery/KeyFileText.h"

#include <algorithm>

namespace tarnwick {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

KeyFileText::KeyFileText(std::string_view text) {
    // A line holds at most one key, and a launcher holds a few groups: the lists of a launcher of
    // usual size are made once rather than grown line by line.
    constexpr std::size_t kLinesReserved = 64;
    keys.reserve(std::min(
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, kLinesReserved));
    groups.reserve(4);
    std::size_t lineStart = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        const std::size_t nextLine = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        // The CR of a CRLF line ending is not part of the line's text.
        if (lineEnd > lineStart && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }

        std::size_t first = lineStart;
        while (first < lineEnd && IsBlank(text[first])) {
            ++first;
        }
        std::size_t last = lineEnd;
        while (last > first && IsBlank(text[last - 1])) {
            --last;
        }
        const std::string_view line = text.substr(first, last - first);

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            groups.push_back(line.substr(1, line.size() - 2));
        } else if (!groups.empty() && !line.empty() && line.front() != '#') {
            // Looked for in the line alone: a search on to the next "=" of the text would
            // make a file of many lines without one cost time that grows with its square.
            const std::size_t found = line.find('=');
            const std::size_t equals = found == std::string_view::npos ? lineEnd : first + found;
            if (equals < lineEnd) {
                std::size_t nameEnd = equals;
                while (nameEnd > first && IsBlank(text[nameEnd - 1])) {
                    --nameEnd;
                }
                std::size_t valueBegin = equals + 1;
                while (valueBegin < lineEnd && IsBlank(text[valueBegin])) {
                    ++valueBegin;
                }
                keys.push_back(KeyLine{groups.size() - 1, text.substr(first, nameEnd - first),
                                       valueBegin, lineEnd});
            }
        }
        lineStart = nextLine;
    }
}

std::optional<KeyLine> KeyFileText::Find(std::string_view group, std::string_view key) const {
    for (auto line = keys.rbegin(); line != keys.rend(); ++line) {
        if (line->key == key && groups[line->group] == group) {
            return *line;
        }
    }
    return std::nullopt;
}

AnsiString ReplaceValues(std::string_view text, std::vector<ValueEdit> edits) {
    std::sort(edits.begin(), edits.end(), [](const ValueEdit& a, const ValueEdit& b) {
        return a.line.valueBegin < b.line.valueBegin;
    });
    AnsiString result;
    std::size_t copied = 0;
    for (const ValueEdit& edit : edits) {
        result.append(text, copied, edit.line.valueBegin - copied);
        result += edit.value;
        copied = edit.line.valueEnd;
    }
    result.append(text, copied);
    return result;
}

}  // namespace tarnwick
