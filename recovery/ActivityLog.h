#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The lines in which the tool reports its work: the window's log, or standard output of the
// command-line program. A line that wraps on screen is still one line.
class ActivityLog {
public:
    virtual ~ActivityLog() = default;

    // Afterwards the log holds no text.
    virtual void Clear() = 0;
    // `line` becomes a new line after the last one; an empty text adds an empty line.
    virtual void Add(const AnsiString& line) = 0;
    // Appends `text` to the end of the line added last, with nothing in between; adds no line.
    virtual void ExtendLast(const AnsiString& text) = 0;
};

}  // namespace tarnwick
