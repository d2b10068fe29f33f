#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// `text` as a line of a log shows it, so that a name or value never breaks the line or sends
// a terminal a command: every control character becomes a visible escape, and every other byte
// stays as it is.
// - A C0 control or DEL becomes "\x" and two lowercase hex digits: a line break is "\x0a", a
//   carriage return "\x0d", a tab "\x09", escape "\x1b", DEL "\x7f".
// - A C1 control written in UTF-8 (U+0080 to U+009F) becomes "\u" and four hex digits: "\u0085".
// - A backslash stands for itself, except a run of backslashes right before what reads as an
//   escape ("x" and two hex digits, "u" and four, or a control character): there each one is
//   written twice. So "Alpha\old.7z" stays as it is, and the shown text reads back to the exact
//   bytes: an odd run before such a sequence ends in an escape, an even one does not.
AnsiString VisibleText(const AnsiString& text);

// VisibleText(text) appended to `shown`, which is otherwise left as it is.
void AppendVisibleText(const AnsiString& text, AnsiString& shown);

}  // namespace tarnwick
