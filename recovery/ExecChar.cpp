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
class QuotingReader {
public:
    explicit QuotingReader(std::vector<ExecChar>& chars) : chars_(chars) {}

    // Reads every character; true when the value ends outside quotes.
    bool Read() {
        std::size_t out = 0;
        for (i_ = 0; i_ < chars_.size(); ++i_) {
            ExecChar ch = chars_[i_];
            const char before = previous_;
            if (ch.kind != Kind::FieldCode) {
                previous_ = ch.c;
            }
            switch (state_) {
                case State::Comment:
                    Comment(ch);
                    break;
                case State::Single:
                    Single(ch);
                    break;
                case State::Double:
                    Double(ch);
                    break;
                case State::Plain:
                    Plain(ch, before);
                    break;
            }
            // A carriage return is dropped or kept depending on who reads the file.
            if (ch.kind == Kind::Text && ch.c == '\r') {
                ch.kind = Kind::Doubtful;
            }
            chars_[out++] = ch;
        }
        chars_.resize(out);
        return state_ == State::Plain || state_ == State::Comment;
    }

private:
    enum class State { Plain, Double, Single, Comment };

    bool NextIsText() const { return i_ + 1 < chars_.size() && chars_[i_ + 1].kind == Kind::Text; }

    // Takes the next character into `ch`, as what an escape makes of it.
    void TakeNext(ExecChar& ch) {
        const ExecChar& next = chars_[++i_];
        ch.c = next.c;
        ch.end = next.end;
        previous_ = next.c;
    }

    void Comment(ExecChar& ch) {
        if (ch.kind == Kind::Text && ch.c == '\n') {
            ch.kind = Kind::Separator;
            state_ = State::Plain;
        } else {
            ch.kind = Kind::Doubtful;
        }
    }

    void Single(ExecChar& ch) {
        if (ch.kind == Kind::Text && ch.c == '\'') {
            state_ = State::Plain;
        }
        ch.kind = Kind::Doubtful;
    }

    void Double(ExecChar& ch) {
        ch.quoted = true;
        if (ch.kind != Kind::Text) {
            return;
        }
        if (ch.c == '"') {
            ch.kind = Kind::Quote;
            ch.quoted = false;
            state_ = State::Plain;
        } else if (ch.c == '\\' && NextIsText() && IsEscapableInQuotes(chars_[i_ + 1].c)) {
            TakeNext(ch);
            if (ch.c == '\n') {
                ch.kind = Kind::Doubtful;
            }
        } else if (ch.c == '\\' && !NextIsText()) {
            // Before a field code, which GLib removes first, or at the end.
            ch.kind = Kind::Doubtful;
        }
    }

    // `before`: the character read before this one.
    void Plain(ExecChar& ch, char before) {
        if (ch.kind != Kind::Text) {
            return;
        }
        switch (ch.c) {
            case ' ':
            case '\t':
            case '\n':
                ch.kind = Kind::Separator;
                break;
            case '"':
                ch.kind = Kind::Quote;
                state_ = State::Double;
                break;
            case '\'':
                ch.kind = Kind::Doubtful;
                state_ = State::Single;
                break;
            case '`':
                ch.kind = Kind::Doubtful;
                break;
            case '#':
                if (before == '\0' || before == ' ' || before == '\n') {
                    ch.kind = Kind::Doubtful;
                    state_ = State::Comment;
                }
                break;
            case '\\':
                if (!NextIsText()) {
                    ch.kind = Kind::Doubtful;
                    break;
                }
                TakeNext(ch);
                // An escaped line break joins two lines of a shell; no argument holds it.
                if (ch.c == '\n') {
                    ch.kind = Kind::Doubtful;
                }
                break;
            default:
                break;
        }
    }

    std::vector<ExecChar>& chars_;
    State state_ = State::Plain;
    // The last character of the text that the parser sees, field codes expanded to nothing;
    // '\0' before the first.
    char previous_ = '\0';
    std::size_t i_ = 0;  // the character read
};

}  // namespace

std::vector<ExecChar> ReadExecChars(const AnsiString& value, bool& complete) {
    // Each layer reads the one below it in place: a long value's readings are large, and one
    // list made once costs less than one for each layer. A value without "%", as most are, has
    // no field code, and its layer of them would leave every character as it is.
    std::vector<ExecChar> chars = ReadKeyFileEscapes(value);
    if (value.find('%') != AnsiString::npos) {
        ReadFieldCodes(chars);
    }
    complete = QuotingReader(chars).Read();
    return chars;
}

}  // namespace tarnwick
