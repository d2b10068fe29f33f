#include "recovery/ExecToken.h"

#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileMask.h"
#include "platform/Path.h"

namespace tarnwick {

namespace {

// Bytes of the longest path that a file can be named by (Linux's PATH_MAX).
constexpr std::size_t kLongestPath = 4096;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool MayPrecedeToken(char c) {
    return IsBlank(c) || c == '"' || c == '=' || c == '/' || c == '\\';
}

bool IsEscapable(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The text that `raw` stands for in an Exec value: "%%" is "%", and inside double quotes a
// backslash before ", `, $ or \ stands for that character.
AnsiString Unescape(const AnsiString& value, std::size_t start, std::size_t end, bool quoted) {
    AnsiString text;
    text.reserve(end - start);
    for (std::size_t i = start; i < end;) {
        if (i + 1 < end && ((value[i] == '%' && value[i + 1] == '%') ||
                            (quoted && value[i] == '\\' && IsEscapable(value[i + 1])))) {
            ++i;
        }
        const std::size_t step = CharLength(value, i);
        text.append(value, i, step);
        i += step;
    }
    return text;
}

// True when a single-byte character of `chars` stands in `value` between `start` and `end`.
bool HoldsAnyOf(const AnsiString& value, std::size_t start, std::size_t end,
                std::string_view chars) {
    for (std::size_t i = start; i < end; i += CharLength(value, i)) {
        if (CharLength(value, i) == 1 && chars.find(value[i]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

struct Candidate {
    std::size_t start;
    bool quoted;
    std::size_t quoteOpen;   // position of the opening quote, when quoted
    std::size_t quoteClose;  // position of the closing quote (or the value's end), when quoted
};

// The first occurrence of `folder` that starts a path, with the quoting it stands in.
std::optional<Candidate> FindCandidate(const AnsiString& value, const AnsiString& folder) {
    bool quoted = false;
    std::size_t quoteOpen = 0;
    char previous = ' ';
    std::optional<Candidate> found;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t step = CharLength(value, i);
        const char c = value[i];
        if (!found && MayPrecedeToken(previous) && value.compare(i, folder.size(), folder) == 0 &&
            i + folder.size() < value.size() &&
            (value[i + folder.size()] == '/' || value[i + folder.size()] == '\\')) {
            found = Candidate{i, quoted, quoteOpen, value.size()};
            if (!quoted) {
                return found;
            }
            // The folder name is matched as it stands: a quote inside it closes nothing.
            previous = value[i + folder.size() - 1];
            i += folder.size();
            continue;
        }
        if (quoted && c == '\\' && i + 1 < value.size() && IsEscapable(value[i + 1])) {
            previous = value[i + 1];
            i += 2;
            continue;
        }
        if (c == '"') {
            if (quoted && found) {
                found->quoteClose = i;
                return found;
            }
            quoted = !quoted;
            quoteOpen = i;
        }
        previous = step == 1 ? c : '\0';
        i += step;
    }
    return found;
}

// The path that the run from `start` to `end` names. The folder name was found as it stands in
// the value, so only what follows it is read through the escapes.
AnsiString PathOf(const AnsiString& value, std::size_t start, std::size_t pathStart,
                  std::size_t end, bool quoted) {
    return value.substr(start, pathStart - start) + Unescape(value, pathStart, end, quoted);
}

ExecTokenSearch Result(const AnsiString& value, std::size_t start, std::size_t pathStart,
                       std::size_t end, bool quoted) {
    ExecTokenSearch result;
    result.outcome = TokenSearch::Found;
    result.token.start = start;
    result.token.length = end - start;
    result.token.quoted = quoted;
    result.token.path = PathOf(value, start, pathStart, end, quoted);
    return result;
}

}  // namespace

ExecTokenSearch FindExecToken(const AnsiString& value, const AnsiString& folder,
                              const AnsiString& fileMask,
                              const std::function<bool(const AnsiString&)>& exists) {
    const std::optional<Candidate> candidate = FindCandidate(value, folder);
    if (!candidate) {
        return {};
    }
    const std::size_t start = candidate->start;
    const std::size_t pathStart = start + folder.size();

    if (!candidate->quoted) {
        std::size_t end = pathStart;
        while (end < value.size() && !IsBlank(value[end])) {
            end += CharLength(value, end);
        }
        if (HoldsAnyOf(value, start, end, "\"'`")) {
            return {TokenSearch::NotRecognised, {}};
        }
        return Result(value, start, pathStart, end, false);
    }

    // Inside quotes the token ends at a blank or at the closing quote; which of those is meant
    // is told by the files that the runs name.
    std::vector<std::size_t> ends;
    for (std::size_t i = pathStart; i < candidate->quoteClose; i += CharLength(value, i)) {
        if (value[i] == '\\' && i + 1 < value.size() && IsEscapable(value[i + 1])) {
            ++i;
        } else if (IsBlank(value[i])) {
            ends.push_back(i);
        }
    }
    ends.push_back(candidate->quoteClose);

    const auto inQuotes = [&](std::size_t end) {
        ExecTokenSearch result = Result(value, start, pathStart, end, true);
        const std::string_view stretch(value.data() + candidate->quoteOpen + 1,
                                       candidate->quoteClose - candidate->quoteOpen - 1);
        const std::size_t before = start - candidate->quoteOpen - 1;
        result.token.sharesQuotes =
            stretch.substr(0, before).find_first_of(" \t") != std::string_view::npos ||
            stretch.substr(before + (end - start)).find_first_of(" \t") != std::string_view::npos;
        return result;
    };
    if (ends.size() == 1) {
        return inQuotes(ends.front());
    }
    std::optional<std::size_t> matching;
    for (const std::size_t end : ends) {
        // No file system that the tool runs on names a file by a longer path, and testing every
        // blank of a huge quoted run would take time that grows with the square of its length.
        if (end - start > kLongestPath) {
            break;
        }
        const AnsiString path =
            ReplaceDelimiters(PathOf(value, start, pathStart, end, true), PathDelim);
        if (exists(path)) {
            return inQuotes(end);
        }
        if (MatchesMask(ExtractFileName(path), fileMask)) {
            matching = end;
        }
    }
    if (!matching) {
        return {TokenSearch::NotRecognised, {}};
    }
    return inQuotes(*matching);
}

std::optional<AnsiString> EncodeExecToken(const AnsiString& folder, const AnsiString& archive,
                                          const ExecToken& old) {
    const AnsiString path = folder + "/" + archive;
    bool reserved = false;
    AnsiString token;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t step = CharLength(path, i);
        const char c = path[i];
        if (step == 1) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || IsEscapable(c)) {
                return std::nullopt;
            }
            reserved =
                reserved || std::string_view(" '><~|&;*?#()").find(c) != std::string_view::npos;
            // The folder name stays as it stood, so that the next pass finds it again.
            if (c == '%' && i > folder.size()) {
                token += '%';
            }
        }
        token.append(path, i, step);
        i += step;
    }
    if (!reserved) {
        return token;
    }
    if (old.quoted) {
        return old.sharesQuotes ? std::nullopt : std::optional<AnsiString>(token);
    }
    return "\"" + token + "\"";
}

}  // namespace tarnwick
