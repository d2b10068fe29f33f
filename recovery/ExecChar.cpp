#include "recovery/ExecChar.h"

#include <string_view>

namespace tarnwick {

namespace {

using Kind = ExecChar::Kind;

// Characters that the Desktop Entry Specification reserves in an Exec value.
bool IsReserved(char c) {
    return c != '\0' &&
           std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// The key file's layer: "\s", "\n", "\t", "\r" and "\\" stand for one character each. GLib flags
// any other escape as invalid but keeps it as it stands, so that its shell layer reads a
// backslash before a blank or a reserved character as an escape. Before an ordinary character,
// or at the end, the backslash is kept as a path delimiter: the one meaning that a value written
// for Windows gives it.
std::vector<ExecChar> ReadKeyFileEscapes(const AnsiString& value) {
    std::vector<ExecChar> chars;
    chars.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        ExecChar ch{Kind::Text, value[i], false, i, i + 1};
        if (value[i] == '\\') {
            const char next = i + 1 < value.size() ? value[i + 1] : '\0';
            static const std::string_view kEscaped = "snrt\\";
            static const std::string_view kMeant = " \n\r\t\\";
            const std::size_t escape = next == '\0' ? std::string_view::npos : kEscaped.find(next);
            if (escape != std::string_view::npos) {
                ch.c = kMeant[escape];
                ch.end = ++i + 1;
            } else if (!IsReserved(next)) {
                ch.kind = Kind::Delimiter;
            }
        }
        chars.push_back(ch);
    }
    return chars;
}

// Field codes: GLib expands them in the text before it splits it into arguments, so "%" and
// the character after it form one code wherever they stand, in quotes or not; "%%" is "%". A
// "%" that ends the value stays itself.
// Read in place: a code takes two characters into one, so each one is written at or before the
// place it is read from.
void ReadFieldCodes(std::vector<ExecChar>& chars) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        ExecChar ch = chars[i];
        if (ch.kind == Kind::Text && ch.c == '%' && i + 1 < chars.size()) {
            const ExecChar& next = chars[++i];
            if (next.kind != Kind::Text || next.c != '%') {
                ch.kind = Kind::FieldCode;
                ch.c = next.c;
            }
            ch.end = next.end;
        }
        chars[out++] = ch;
    }
    chars.resize(out);
}

bool IsEscapableInQuotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\' || c == '\n';
}

// The Exec quoting, as GLib's shell parser reads it: unquoted blanks, tabs and line breaks
// separate arguments; "\" makes the next character ordinary; in double quotes it does so only
// before ", `, $, \ and a line break; "#" after a blank or a line break starts a comment.
// Read in place, as ReadFieldCodes is: an escape takes the character after it.
void ReadQuoting(std::vector<ExecChar>& chars, bool& complete) {
    enum class State { Plain, Double, Single, Comment };
    State state = State::Plain;
    // The last character of the text that the parser sees, field codes expanded to nothing;
    // '\0' before the first.
    char previous = '\0';
    const std::vector<ExecChar>& in = chars;
    std::size_t out = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        ExecChar ch = in[i];
        const char before = previous;
        if (ch.kind != Kind::FieldCode) {
            previous = ch.c;
        }
        const ExecChar* next = i + 1 < in.size() ? &in[i + 1] : nullptr;
        const bool nextIsText = next != nullptr && next->kind == Kind::Text;
        // Takes the next character into this one, as what an escape makes of it.
        const auto takeNext = [&] {
            ch.c = next->c;
            ch.end = next->end;
            previous = next->c;
            ++i;
        };
        switch (state) {
            case State::Comment:
                if (ch.kind == Kind::Text && ch.c == '\n') {
                    ch.kind = Kind::Separator;
                    state = State::Plain;
                } else {
                    ch.kind = Kind::Doubtful;
                }
                break;
            case State::Single:
                if (ch.kind == Kind::Text && ch.c == '\'') {
                    state = State::Plain;
                }
                ch.kind = Kind::Doubtful;
                break;
            case State::Double:
                ch.quoted = true;
                if (ch.kind != Kind::Text) {
                    break;
                }
                if (ch.c == '"') {
                    ch.kind = Kind::Quote;
                    ch.quoted = false;
                    state = State::Plain;
                } else if (ch.c == '\\' && nextIsText && IsEscapableInQuotes(next->c)) {
                    takeNext();
                    if (ch.c == '\n') {
                        ch.kind = Kind::Doubtful;
                    }
                } else if (ch.c == '\\' && !nextIsText) {
                    // Before a field code, which GLib removes first, or at the end.
                    ch.kind = Kind::Doubtful;
                }
                break;
            case State::Plain:
                if (ch.kind != Kind::Text) {
                    break;
                }
                switch (ch.c) {
                    case ' ':
                    case '\t':
                    case '\n':
                        ch.kind = Kind::Separator;
                        break;
                    case '"':
                        ch.kind = Kind::Quote;
                        state = State::Double;
                        break;
                    case '\'':
                        ch.kind = Kind::Doubtful;
                        state = State::Single;
                        break;
                    case '`':
                        ch.kind = Kind::Doubtful;
                        break;
                    case '#':
                        if (before == '\0' || before == ' ' || before == '\n') {
                            ch.kind = Kind::Doubtful;
                            state = State::Comment;
                        }
                        break;
                    case '\\':
                        if (nextIsText) {
                            takeNext();
                            // An escaped line break joins two lines of a shell; no argument
                            // holds it.
                            if (ch.c == '\n') {
                                ch.kind = Kind::Doubtful;
                            }
                        } else {
                            ch.kind = Kind::Doubtful;
                        }
                        break;
                    default:
                        break;
                }
                break;
        }
        // A carriage return is dropped or kept depending on who reads the file.
        if (ch.kind == Kind::Text && ch.c == '\r') {
            ch.kind = Kind::Doubtful;
        }
        chars[out++] = ch;
    }
    chars.resize(out);
    complete = state == State::Plain || state == State::Comment;
}

}  // namespace

std::vector<ExecChar> ReadExecChars(const AnsiString& value, bool& complete) {
    // Each layer reads the one below it in place: a long value's readings are large, and one
    // list made once costs less than one for each layer. A value without "%", as most are, has
    // no field code, and its layer of them would leave every character as it is.
    std::vector<ExecChar> chars = ReadKeyFileEscapes(value);
    if (value.find('%') != AnsiString::npos) {
        ReadFieldCodes(chars);
    }
    ReadQuoting(chars, complete);
    return chars;
}

}  // namespace tarnwick
