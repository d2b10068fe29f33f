#pragma once

#include <cstddef>
#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// One character of an Exec value as the desktop reads it, with the bytes of the value that
// spell it.
struct ExecChar {
    enum class Kind {
        Text,       // a character of an argument, `c`; a "\" here is a backslash of the name
        Delimiter,  // a lone "\" before an ordinary character: no escape, so a path delimiter
        Separator,  // an unquoted blank, tab or line break, which ends an argument
        Quote,      // a double quote that opens or closes a quoted stretch
        FieldCode,  // a field code such as "%f"; `c` is its letter
        Doubtful,   // read differently by different launchers, or refused by GLib: single
                    // quotes and what they hold, "`", a comment, a carriage return, an escaped
                    // line break or field code
    };
    Kind kind;
    char c;             // the character it reads as
    bool quoted;        // it stands inside a double-quoted stretch
    std::size_t start;  // position of its first byte in the value
    std::size_t end;    // position just after its last byte
};

// The characters of the Exec value `value` in the two layers that the freedesktop
// Desktop Entry Specification defines, as GLib reads them: the key file's escapes ("\s",
// "\n", "\t", "\r", "\\"), then the field codes ("%%" is "%"), then the Exec quoting with double
// quotes and "\" escapes as GLib's shell parser takes them. Every byte of the value belongs to
// exactly one character, in order. `complete` is false when a quoted stretch is left open at the
// end.
std::vector<ExecChar> ReadExecChars(const AnsiString& value, bool& complete);

}  // namespace tarnwick
