#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/AnsiString.h"

namespace tarnwick {

// The run of an Exec value that names the game's archive by its storage-relative path.
struct ExecToken {
    std::size_t start = 0;   // byte position of the run in the value
    std::size_t length = 0;  // bytes of the value that the run covers
    AnsiString
        path;  // the path it names: after the folder name "%%" read as "%"; delimiters as written
    bool quoted = false;        // the run stands inside a double-quoted stretch of the value
    bool sharesQuotes = false;  // that stretch holds other words too, as a command for a shell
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

// Finds the path token of the game folder `folder` in the Exec value `value`.
// The token starts at the first occurrence of `folder` that begins the value or follows a blank,
// a tab, a double quote, "=", "/" or "\", and that "/" or "\" follows. Outside double quotes it
// runs to the first blank or tab after the folder name, and is NotRecognised when it holds a
// quote character (", ' or `), which would make its end uncertain. Inside double quotes it runs to
// the closing quote; where the quoted stretch holds blanks after the folder name, it runs to the
// first of those blanks or the closing quote at which it names a file that `exists` (given the
// storage-relative path with native delimiters), else to the farthest of them at which the
// named file's name matches `fileMask`, and is NotRecognised when there is none. Of those
// blanks, only the ones within 4096 bytes (the longest path a file can have) of the token start
// are tried.
ExecTokenSearch FindExecToken(const AnsiString& value, const AnsiString& folder,
                              const AnsiString& fileMask,
                              const std::function<bool(const AnsiString&)>& exists);

// The text to put in place of the token `old` so that it names the archive `archive` of the
// game folder `folder`: the folder, "/" and the archive, with "%" of the archive's name written
// "%%" (the folder name stands as it was found in the value), and enclosed in
// double quotes where it holds a character that the Desktop Entry Specification reserves and the
// token did not already stand in quotes. Nothing when the name cannot be written safely: it holds
// a control character, a double quote, "`", "$" or "\", or, where the token shares its quotes
// with other words, any reserved character.
std::optional<AnsiString> EncodeExecToken(const AnsiString& folder, const AnsiString& archive,
                                          const ExecToken& old);

}  // namespace tarnwick
