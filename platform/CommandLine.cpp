#include "platform/CommandLine.h"

#include "base/CodePage.h"

namespace tarnwick {

namespace {

bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

bool EndsItem(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Position of the next item: blanks and empty quoted pairs are passed over until neither stands
// at `pos`.
std::size_t SkipToItem(const AnsiString& text, std::size_t pos) {
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
        if (text.compare(pos, 2, "\"\"") != 0) {
            return pos;
        }
        pos += 2;
    }
}

// The item that starts at `pos`, its quotes dropped; `pos` is left just after it.
AnsiString ReadItem(const AnsiString& text, std::size_t& pos) {
    AnsiString item;
    bool quoted = false;
    while (pos < text.size() && (quoted || !EndsItem(text[pos]))) {
        const std::size_t length = CharLength(text, pos);
        if (text[pos] == '"') {
            quoted = !quoted;
        } else {
            item.append(text, pos, length);
        }
        pos += length;
    }
    return item;
}

}  // namespace

std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine) {
    std::size_t pos = SkipToItem(commandLine, 0);
    ReadItem(commandLine, pos);

    std::vector<AnsiString> arguments;
    for (;;) {
        pos = SkipToItem(commandLine, pos);
        AnsiString argument = ReadItem(commandLine, pos);
        if (argument.empty()) {
            return arguments;
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace tarnwick
