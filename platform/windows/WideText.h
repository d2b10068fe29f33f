#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/AnsiString.h"

namespace tarnwick {

// The tool's text and the system's UTF-16 names, converted exactly or not at all. The tool's text
// is in the process's ANSI code page: UTF-8 where the program's manifest is honoured (Windows 10
// 1903 and later), the system's code page before. No conversion ever uses best-fit mapping or a
// default character: a name that the code page cannot hold as it is has no text, so that it is
// never taken for another name ("Ωmega" for "Omega", a fullwidth "＼" for "\").

// `text` in UTF-16; nothing when it is not a valid text of the code page.
std::optional<std::wstring> WideFromText(std::string_view text);

// `wide` in the code page; nothing when one of its characters cannot be held there exactly,
// including a lone surrogate of an ill-formed name.
std::optional<AnsiString> TextFromWide(std::wstring_view wide);

// `wide` for the user's eyes: every character that the code page holds as it is, the others as
// "\uXXXX" (a character beyond the Basic Multilingual Plane as "\U00XXXXXX", a lone surrogate as
// its own unit), so that the name shown can never be taken for the name itself.
AnsiString EscapedText(std::wstring_view wide);

// The path that reaches the file `path` names exactly, in the system's extended form ("\\?\C:\…",
// "\\?\UNC\server\share\…"): relative paths are taken from the current folder, a drive-relative
// one ("Z:", "Z:sub") from that drive's current folder, as Windows does; "/" counts as "\", and
// "." and ".." components are resolved as text. Unlike the system's own full path, nothing else
// is normalised: a trailing dot or blank stays part of its name, a device name such as "aux.7z" or
// "CON" names a file, and there is no limit of 260 characters. A path that is extended already, or
// names a device ("\\.\"), is taken as it stands. Nothing when `path` is empty or its text cannot
// be converted exactly.
std::optional<std::wstring> ExactPath(std::string_view path);

// The full path that `path` names, as ExactPath resolves it, in the usual form ("C:\…",
// "\\server\share\…") of the tool's text; empty where ExactPath gives nothing.
AnsiString FullPathText(std::string_view path);

// The path that reaches exactly the file `path` names (see ExactPath); the empty path, which
// names nothing, where its text cannot be converted exactly. Every file is reached this way, so
// that no name is normalised into another: "Bros." into "Bros", "aux.7z" into a device.
std::wstring W(const AnsiString& path);

}  // namespace tarnwick
