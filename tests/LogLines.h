#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/Path.h"

// Expected log lines are written with "/" between folder and file. A line that shows a
// storage-relative path holds it with the system's own delimiter: this gives the line as the
// log holds it. Lines that quote an Exec value keep it as the file has it.
inline std::string NativeLogLine(std::string line) {
    constexpr std::string_view kPathLines[] = {
        "Wrong path in Exec command: ",
        "  changed to: ",
        "  would change to: ",
        "  desktop entry not found: ",
        "  game archive name cannot be written safely: ",
        // An undo's lines.
        "  restored: ",
        "  would be restored: ",
        "  already as before the pass: ",
        "  changed since the pass, left as it is: ",
        "  no longer exists, left alone: ",
        "  cannot be read, left alone: ",
        "  cannot be put back exactly, left as it is: ",
    };
    for (const std::string_view start : kPathLines) {
        if (line.starts_with(start)) {
            for (std::size_t i = start.size(); i < line.size(); ++i) {
                if (line[i] == '/') {
                    line[i] = tarnwick::PathDelim;
                }
            }
        }
    }
    return line;
}

inline std::vector<std::string> NativeLogLines(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        line = NativeLogLine(std::move(line));
    }
    return lines;
}
