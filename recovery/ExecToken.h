#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "base/AnsiString.h"
#include "platform/ExecReading.h"

namespace tarnwick {

// The run of an Exec value that names the game's archive by its storage-relative path.
struct ExecToken {
    std::size_t start = 0;   // byte position of the run in the value as the file holds it
    std::size_t length = 0;  // bytes of the value that the run covers
    // The path it names, as the desktop reads it: escapes and "%%" read, delimiters as written.
    AnsiString path;
    AnsiString folder;          // the bytes that spell the folder name at the start of the run
    bool quoted = false;        // the run stands inside a double-quoted stretch of the value
    bool sharesQuotes = false;  // that stretch holds other words too, as a command for a shell
    bool quotable = true;       // quotes put around the run would read as quotes
    ExecReading reading = ExecReading::Raw;  // the reading the run was found in
};

enum class TokenSearch {
    Found,          // the token is in ExecTokenSearch::token
    NotFound,       // no run of the value starts the way an archive path of the folder does
    NotRecognised,  // a run starts that way, but where it ends cannot be told safely
};

struct ExecTokenSearch {
    TokenSearch outcome = TokenSearch::NotFound;
    ExecToken token;
};

// Finds the path token of the game folder `folder` in the Exec value `value`, read as `reading`
// says (the Raw and Desktop readings are told apart below).
// The token starts at the first occurrence of `folder` that begins an argument or follows a
// blank, a tab, a double quote, "=", "/" or "\", and that "/" or "\" follows; the folder may be
// spelled with "%" written "%%". Outside double quotes it runs to the first blank or tab after
// the folder name, and is NotRecognised when it holds a quote character (", ' or `), which would
// make its end uncertain. Inside double quotes it runs to the closing quote; where the quoted
// stretch holds blanks after the folder name, it runs to the first of those blanks or the
// closing quote at which it names a file that `exists` (given the storage-relative path with
// native delimiters), else to the farthest of them at which the named file's name matches
// `fileMask`, and is NotRecognised when there is none. Of those blanks, only the ones within
// 4096 bytes (the longest path a file can have) of the token start are tried.
// The Desktop reading takes the value as GLib launches it: the folder and the path are matched
// after the key file's escapes and the Exec quoting are read, so an escaped blank, tab or line
// break ends an unquoted token, and a blank escaped for the shell is part of the path; a "\"
// that the launcher reads as an escape is never a delimiter, and a lone one before an ordinary
// character is; a field code right after the path ends it. The token is NotRecognised where the
// launcher's reading is in doubt: a path that holds a backslash of a name, a comment, a single
// quote, a carriage return, an escaped line break, a quote that does not bound the whole token,
// a field code that does not end the argument or that GLib expands to text (%i, %c, %k), a quote
// left open anywhere in the value, or a folder name that the raw text holds where the desktop
// reads no path.
ExecTokenSearch FindExecToken(const AnsiString& value, const AnsiString& folder,
                              const AnsiString& fileMask,
                              const std::function<bool(const AnsiString&)>& exists,
                              ExecReading reading = SystemExecReading());

// The text to put in place of the token `old` so that it names the archive `archive` of the
// game folder `folder`: the folder as `old` spelled it (`folder` when `old` has no spelling),
// "/" and the archive, with "%" of the archive's name written "%%", and enclosed in double
// quotes where the archive's name (in the Raw reading, the folder's too) holds a character that
// the Desktop Entry Specification reserves and the token did not already stand in quotes. Nothing
// when the name cannot be written safely: it holds a control character, a double quote, "`", "$" or
// "\"; where the token shares its quotes with other words, any reserved character; in the Desktop
// reading, it is not valid UTF-8 (GLib would refuse the whole value), or it needs quotes that would
// change how the folder's escapes read, or that a backslash before the run would escape.
std::optional<AnsiString> EncodeExecToken(const AnsiString& folder, const AnsiString& archive,
                                          const ExecToken& old);

}  // namespace tarnwick
