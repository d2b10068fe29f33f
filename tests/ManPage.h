#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tarnwick {

// The headings of the .TP entries in the section of a manual page that `heading` opens
// (".SH OPTIONS", ".SS Keys"), up to the next section of either level, as
// text: without the font requests and changes, with "\[u2026]" as "..." and "\-" as "-".
inline std::vector<std::string> ManEntries(const std::string& page, const std::string& heading) {
    std::ifstream in(page);
    std::vector<std::string> entries;
    bool inSection = false;
    bool atHeading = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SS ") || line.starts_with(".SH ")) {
            inSection = line == heading;
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (line == ".TP") {
            atHeading = true;
            continue;
        }
        if (atHeading) {
            atHeading = false;
            for (const char* request : {".BR ", ".B "}) {
                if (line.starts_with(request)) {
                    line = line.substr(std::string(request).size());
                }
            }
            std::string text;
            for (std::size_t at = 0; at < line.size(); ++at) {
                if (line.compare(at, 8, "\\[u2026]") == 0) {
                    text += "...";
                    at += 7;
                } else if (line.compare(at, 2, "\\-") == 0) {
                    text += '-';
                    ++at;
                } else if (line[at] == '\\' && at + 2 < line.size() && line[at + 1] == 'f') {
                    at += 2;  // a font change: \fB, \fR, \fI
                } else if (line[at] != '"') {
                    text += line[at];
                }
            }
            entries.push_back(text);
        }
    }
    return entries;
}

}  // namespace tarnwick
