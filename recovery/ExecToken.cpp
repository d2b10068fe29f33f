#include "recovery/ExecToken.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "recovery/ExecChar.h"
#include "text/FileMask.h"
#include "text/JsonText.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

// Bytes of the longest path that a file can be named by (Linux's PATH_MAX).
constexpr std::size_t kLongestPath = 4096;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsEscapable(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// Where a token may end: a byte position in the value, with the length of the path read so far.
struct End {
    std::size_t position;
    std::size_t pathLength;
};

// What a reading makes of the value from the folder name on, before the token's end is chosen.
struct Run {
    // `room`: at most how many bytes the reading may add to the path after `name`, so that the
    // path is made once rather than grown byte by byte.
    Run(std::size_t start, std::size_t folder, const AnsiString& name, std::size_t room)
        : start(start), folder(folder) {
        path.reserve(name.size() + room);
        path = name;
    }

    std::size_t start = 0;   // position of the folder's spelling
    std::size_t folder = 0;  // bytes of that spelling
    AnsiString path;         // the path read up to the last of `ends`
    std::vector<End> ends;   // in order; the last one closes the run when `closes`
    bool closes = true;      // the last end is the end of the argument (or of its quotes)
    bool quoted = false;
    bool blanksBefore = false;  // the quoted stretch holds a blank before the folder name
    bool blanksAfter = false;   // ... or may hold one after the last end
    bool quotable = true;       // a quote put before the run would read as one
};

// A run that cannot be read with certainty.
const std::optional<Run> kDoubtful = std::nullopt;

// ---- The raw reading: the text as it stands, with "\" a path delimiter.

bool MayPrecedeToken(char c) {
    return IsBlank(c) || c == '"' || c == '=' || c == '/' || c == '\\';
}

// The folder name with every "%" written "%%", as a Desktop Entry value spells it.
AnsiString DoublePercent(const AnsiString& folder) {
    AnsiString spelled;
    for (const char c : folder) {
        spelled += c;
        if (c == '%') {
            spelled += '%';
        }
    }
    return spelled;
}

// Bytes of the spelling of `folder` that starts at `i` and that "/" or "\" follows; 0 when none.
std::size_t SpellingAt(const AnsiString& value, std::size_t i, const AnsiString& folder,
                       const AnsiString& doubled) {
    for (const AnsiString* spelling : {&folder, &doubled}) {
        const std::size_t after = i + spelling->size();
        if (value.compare(i, spelling->size(), *spelling) == 0 && after < value.size() &&
            (value[after] == '/' || value[after] == '\\')) {
            return spelling->size();
        }
    }
    return 0;
}

struct RawCandidate {
    std::size_t start;
    std::size_t folder;  // bytes of the folder's spelling
    bool quoted;
    std::size_t quoteOpen;   // position of the opening quote, when quoted
    std::size_t quoteClose;  // position of the closing quote (or the value's end), when quoted
};

// The first occurrence of `folder` that starts a path, with the quoting it stands in.
std::optional<RawCandidate> FindRawCandidate(const AnsiString& value, const AnsiString& folder) {
    const AnsiString doubled = DoublePercent(folder);
    bool quoted = false;
    std::size_t quoteOpen = 0;
    char previous = ' ';
    std::optional<RawCandidate> found;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t step = CharLength(value, i);
        const char c = value[i];
        const std::size_t spelling = found ? 0 : SpellingAt(value, i, folder, doubled);
        if (spelling > 0 && MayPrecedeToken(previous)) {
            found = RawCandidate{i, spelling, quoted, quoteOpen, value.size()};
            if (!quoted) {
                return found;
            }
            // The folder name is matched as it stands: a quote inside it closes nothing.
            previous = value[i + spelling - 1];
            i += spelling;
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

// Appends the character at `i` to `path` as the raw reading reads it: "%%" is "%", and inside
// double quotes a backslash before ", `, $ or \ stands for that character. Gives the position
// after it.
std::size_t ReadRawChar(const AnsiString& value, std::size_t i, std::size_t end, bool quoted,
                        AnsiString& path) {
    if (i + 1 < end && ((value[i] == '%' && value[i + 1] == '%') ||
                        (quoted && value[i] == '\\' && IsEscapable(value[i + 1])))) {
        ++i;
    }
    const std::size_t step = CharLength(value, i);
    path.append(value, i, step);
    return i + step;
}

bool HoldsAnyOf(const AnsiString& value, std::size_t start, std::size_t end,
                std::string_view chars) {
    for (std::size_t i = start; i < end; i += CharLength(value, i)) {
        if (CharLength(value, i) == 1 && chars.find(value[i]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Unquoted, the token runs to the first blank or tab.
std::optional<Run> RawUnquotedRun(const AnsiString& value, const AnsiString& folder,
                                  const RawCandidate& candidate) {
    Run run{candidate.start, candidate.folder, folder,
            value.size() - candidate.start - candidate.folder};
    std::size_t end = candidate.start + candidate.folder;
    while (end < value.size() && !IsBlank(value[end])) {
        end += CharLength(value, end);
    }
    if (HoldsAnyOf(value, candidate.start, end, "\"'`")) {
        return kDoubtful;
    }
    for (std::size_t i = candidate.start + candidate.folder; i < end;) {
        i = ReadRawChar(value, i, end, false, run.path);
    }
    run.ends.push_back({end, run.path.size()});
    return run;
}

// Quoted, it ends at a blank of the stretch or at its closing quote.
Run RawQuotedRun(const AnsiString& value, const AnsiString& folder, const RawCandidate& candidate) {
    Run run{candidate.start, candidate.folder, folder,
            candidate.quoteClose - candidate.start - candidate.folder};
    run.quoted = true;
    const std::string_view before(value.data() + candidate.quoteOpen + 1,
                                  candidate.start - candidate.quoteOpen - 1);
    run.blanksBefore = before.find_first_of(" \t") != std::string_view::npos;
    for (std::size_t i = candidate.start + candidate.folder; i < candidate.quoteClose;) {
        if (IsBlank(value[i])) {
            run.ends.push_back({i, run.path.size()});
        }
        i = ReadRawChar(value, i, candidate.quoteClose, true, run.path);
    }
    run.ends.push_back({candidate.quoteClose, run.path.size()});
    return run;
}

// ---- The desktop's reading: the key file's escapes, then the Exec quoting.

using Kind = ExecChar::Kind;

bool IsTextBlank(const ExecChar& ch) {
    return ch.kind == Kind::Text && (ch.c == ' ' || ch.c == '\t' || ch.c == '\n');
}

bool MayPrecedeDesktopToken(const ExecChar& ch) {
    return ch.kind == Kind::Separator || ch.kind == Kind::Quote || ch.kind == Kind::Delimiter ||
           IsTextBlank(ch) || (ch.kind == Kind::Text && (ch.c == '=' || ch.c == '/'));
}

bool IsPathDelimiter(const ExecChar& ch) {
    return (ch.kind == Kind::Text && ch.c == '/') || ch.kind == Kind::Delimiter;
}

struct DesktopCandidate {
    std::size_t first;   // index of the folder name's first character
    bool crossesQuotes;  // a quote stands inside the folder name or before its delimiter
};

// The first place at which `folder` starts a path: read as text and followed by a delimiter.
// Quotes between its characters are passed over, so that a path that they split is found too.
std::optional<DesktopCandidate> FindDesktopCandidate(const std::vector<ExecChar>& chars,
                                                     const AnsiString& folder) {
    for (std::size_t i = 0; i + folder.size() < chars.size(); ++i) {
        if (i > 0 && !MayPrecedeDesktopToken(chars[i - 1])) {
            continue;
        }
        bool crosses = false;
        std::size_t j = i;
        std::size_t k = 0;
        for (; k < folder.size() && j < chars.size(); ++j) {
            if (chars[j].kind == Kind::Quote && k > 0) {
                crosses = true;
            } else if (chars[j].kind == Kind::Text && chars[j].c == folder[k]) {
                ++k;
            } else {
                break;
            }
        }
        while (k == folder.size() && j < chars.size() && chars[j].kind == Kind::Quote) {
            crosses = true;
            ++j;
        }
        if (k == folder.size() && j < chars.size() && IsPathDelimiter(chars[j])) {
            return DesktopCandidate{i, crosses};
        }
    }
    return std::nullopt;
}

// Field codes that GLib expands to nothing when it launches without files; %i, %c and %k give
// text.
bool ExpandsToNothing(const ExecChar& ch) {
    return ch.kind == Kind::FieldCode && ch.c != 'i' && ch.c != 'c' && ch.c != 'k';
}

// True when the argument ends at `i`, after any field codes that expand to nothing.
bool ArgumentEndsAt(const std::vector<ExecChar>& chars, std::size_t i) {
    while (i < chars.size() && ExpandsToNothing(chars[i])) {
        ++i;
    }
    return i == chars.size() || chars[i].kind == Kind::Separator;
}

// Appends a character of the path; false for a backslash of a name, which the path's
// delimiters could not tell from one.
bool AppendPathChar(const ExecChar& ch, AnsiString& path) {
    if (ch.kind == Kind::Delimiter) {
        path += '\\';
        return true;
    }
    if (ch.c == '\\') {
        return false;
    }
    path += ch.c;
    return true;
}

// Unquoted, the token runs to the end of the argument, or to a field code that ends it.
std::optional<Run> DesktopUnquotedRun(const std::vector<ExecChar>& chars, std::size_t first,
                                      const AnsiString& folder) {
    Run run{chars[first].start, chars[first + folder.size() - 1].end - chars[first].start, folder,
            chars.size() - first - folder.size()};
    std::size_t i = first + folder.size();
    for (; i < chars.size(); ++i) {
        const ExecChar& ch = chars[i];
        if (ch.kind == Kind::Separator || ch.kind == Kind::FieldCode) {
            break;
        }
        if ((ch.kind != Kind::Text && ch.kind != Kind::Delimiter) ||
            !AppendPathChar(ch, run.path)) {
            return kDoubtful;
        }
    }
    if (!ArgumentEndsAt(chars, i)) {
        return kDoubtful;
    }
    run.ends.push_back({i < chars.size() ? chars[i].start : chars.back().end, run.path.size()});
    return run;
}

// Quoted, it ends at a blank of the stretch, or at the closing quote where the argument ends
// with it. What the launcher's reading leaves in doubt bounds the ends that are tried.
std::optional<Run> DesktopQuotedRun(const std::vector<ExecChar>& chars, std::size_t first,
                                    const AnsiString& folder) {
    Run run{chars[first].start, chars[first + folder.size() - 1].end - chars[first].start, folder,
            chars.size() - first - folder.size()};
    run.quoted = true;
    for (std::size_t i = first; i > 0 && chars[i - 1].kind != Kind::Quote; --i) {
        run.blanksBefore = run.blanksBefore || IsTextBlank(chars[i - 1]);
    }
    run.closes = false;
    run.blanksAfter = true;
    for (std::size_t i = first + folder.size(); i < chars.size(); ++i) {
        const ExecChar& ch = chars[i];
        if (ch.kind == Kind::Quote) {
            if (ArgumentEndsAt(chars, i + 1)) {
                run.ends.push_back({ch.start, run.path.size()});
                run.closes = true;
                run.blanksAfter = false;
            }
            break;
        }
        if (ch.kind == Kind::FieldCode) {
            // Only one that GLib removes, and that a blank or the closing quote follows, ends
            // the path; the quoted text after it is not tried.
            std::size_t next = i;
            while (next < chars.size() && ExpandsToNothing(chars[next])) {
                ++next;
            }
            if (next < chars.size() &&
                (IsTextBlank(chars[next]) ||
                 (chars[next].kind == Kind::Quote && ArgumentEndsAt(chars, next + 1)))) {
                run.ends.push_back({ch.start, run.path.size()});
            }
            break;
        }
        if (IsTextBlank(ch)) {
            run.ends.push_back({ch.start, run.path.size()});
        }
        if ((ch.kind != Kind::Text && ch.kind != Kind::Delimiter) ||
            !AppendPathChar(ch, run.path)) {
            break;
        }
    }
    if (run.ends.empty()) {
        return kDoubtful;
    }
    return run;
}

// ---- Choosing the end.

// The run's path goes to the token where the token takes all of it.
ExecTokenSearch Take(const AnsiString& value, Run& run, std::size_t end, ExecReading reading) {
    ExecTokenSearch result;
    result.outcome = TokenSearch::Found;
    ExecToken& token = result.token;
    token.start = run.start;
    token.length = run.ends[end].position - run.start;
    if (run.ends[end].pathLength == run.path.size()) {
        token.path = std::move(run.path);
    } else {
        token.path = run.path.substr(0, run.ends[end].pathLength);
    }
    token.folder = value.substr(run.start, run.folder);
    token.quoted = run.quoted;
    token.sharesQuotes = run.quoted && (run.blanksBefore || end + 1 < run.ends.size() ||
                                        !run.closes || run.blanksAfter);
    token.reading = reading;
    token.quotable = run.quotable;
    return result;
}

// Of several ends, which one is meant is told by the files that the runs name.
ExecTokenSearch ChooseEnd(const AnsiString& value, Run& run, const AnsiString& fileMask,
                          const std::function<bool(const AnsiString&)>& exists,
                          ExecReading reading) {
    if (run.ends.size() == 1 && run.closes) {
        return Take(value, run, 0, reading);
    }
    std::optional<std::size_t> matching;
    for (std::size_t end = 0; end < run.ends.size(); ++end) {
        // No file system that the tool runs on names a file by a longer path, and testing every
        // blank of a huge quoted run would take time that grows with the square of its length.
        if (run.ends[end].pathLength > kLongestPath) {
            break;
        }
        const AnsiString path =
            ReplaceDelimiters(run.path.substr(0, run.ends[end].pathLength), PathDelim);
        if (exists(path)) {
            return Take(value, run, end, reading);
        }
        if (MatchesMask(ExtractFileName(path), fileMask)) {
            matching = end;
        }
    }
    if (!matching) {
        return {TokenSearch::NotRecognised, {}};
    }
    return Take(value, run, *matching, reading);
}

std::optional<Run> FindRawRun(const AnsiString& value, const AnsiString& folder, bool& found) {
    const std::optional<RawCandidate> candidate = FindRawCandidate(value, folder);
    found = candidate.has_value();
    if (!candidate) {
        return kDoubtful;
    }
    if (candidate->quoted) {
        return RawQuotedRun(value, folder, *candidate);
    }
    return RawUnquotedRun(value, folder, *candidate);
}

// True when the text of `value`, taken as it stands, holds a path of `folder` that begins the
// value or a word, also one in single quotes.
bool TextHoldsPath(const AnsiString& value, const AnsiString& folder) {
    const AnsiString doubled = DoublePercent(folder);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((i == 0 || MayPrecedeToken(value[i - 1]) || value[i - 1] == '\'') &&
            SpellingAt(value, i, folder, doubled) > 0) {
            return true;
        }
    }
    return false;
}

std::optional<Run> FindDesktopRun(const AnsiString& value, const AnsiString& folder, bool& found) {
    bool complete = true;
    const std::vector<ExecChar> chars = ReadExecChars(value, complete);
    const std::optional<DesktopCandidate> candidate =
        folder.empty() ? std::nullopt : FindDesktopCandidate(chars, folder);
    if (!candidate) {
        // Where the text holds the folder's path but the desktop reads none, the value is in
        // doubt rather than without a path.
        found = TextHoldsPath(value, folder);
        return kDoubtful;
    }
    found = true;
    // A backslash of the folder's name could not be told from a delimiter of the path, and GLib
    // refuses a value whose quote is left open.
    if (candidate->crossesQuotes || folder.find('\\') != AnsiString::npos || !complete) {
        return kDoubtful;
    }
    const std::size_t first = candidate->first;
    std::optional<Run> run = chars[first].quoted ? DesktopQuotedRun(chars, first, folder)
                                                 : DesktopUnquotedRun(chars, first, folder);
    // A lone backslash before the run would escape a quote put there.
    if (run && first > 0 && chars[first - 1].kind == Kind::Delimiter) {
        run->quotable = false;
    }
    return run;
}

// Appends `name` to `token` as an Exec value spells it; false when it holds a character that
// no spelling keeps harmless. Sets `reserved` when a character needs quotes.
bool AppendName(const AnsiString& name, bool doublePercent, AnsiString& token, bool& reserved) {
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t step = CharLength(name, i);
        const char c = name[i];
        if (step == 1) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || IsEscapable(c)) {
                return false;
            }
            reserved =
                reserved || std::string_view(" '><~|&;*?#()").find(c) != std::string_view::npos;
            if (c == '%' && doublePercent) {
                token += '%';
            }
        }
        token.append(name, i, step);
        i += step;
    }
    return true;
}

}  // namespace

ExecTokenSearch FindExecToken(const AnsiString& value, const AnsiString& folder,
                              const AnsiString& fileMask,
                              const std::function<bool(const AnsiString&)>& exists,
                              ExecReading reading) {
    bool found = false;
    std::optional<Run> run = reading == ExecReading::Desktop
                                       ? FindDesktopRun(value, folder, found)
                                       : FindRawRun(value, folder, found);
    if (!found) {
        return {};
    }
    if (!run) {
        return {TokenSearch::NotRecognised, {}};
    }
    return ChooseEnd(value, *run, fileMask, exists, reading);
}

std::optional<AnsiString> EncodeExecToken(const AnsiString& folder, const AnsiString& archive,
                                          const ExecToken& old) {
    const bool desktop = old.reading == ExecReading::Desktop;
    const AnsiString& spelling = old.folder.empty() ? folder : old.folder;
    bool reserved = false;
    AnsiString token;
    if (desktop) {
        // The spelling reads as the folder name where it stands; only the archive's name is new.
        token = spelling;
    } else if (!AppendName(spelling, false, token, reserved)) {
        return std::nullopt;
    }
    token += '/';
    if ((desktop && !IsValidUtf8(archive)) || !AppendName(archive, true, token, reserved)) {
        return std::nullopt;
    }
    if (!reserved) {
        return token;
    }
    if (old.quoted) {
        return old.sharesQuotes ? std::nullopt : std::optional<AnsiString>(token);
    }
    // Unquoted, a backslash of the spelling is an escape that quotes would read otherwise.
    if (!old.quotable || (desktop && spelling.find('\\') != AnsiString::npos)) {
        return std::nullopt;
    }
    return "\"" + token + "\"";
}

}  // namespace tarnwick
