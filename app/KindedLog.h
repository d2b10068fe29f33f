#pragma once

#include <cstdint>

#include "app/RunOverview.h"
#include "recovery/ActivityLog.h"

namespace tarnwick {

// A window's log, which keeps with each line the overview kind of the folder or file that the
// line tells of, so that the overview can show the lines of one kind alone.
class KindedLog : public ActivityLog {
public:
    // `line` becomes a new line after the last one, of `kind`: an OverviewKind's number, or
    // kNoOverviewKind for a line of no folder or file.
    virtual void AddOfKind(const AnsiString& line, std::uint8_t kind) = 0;

    // A line of no folder or file.
    void Add(const AnsiString& line) override { AddOfKind(line, kNoOverviewKind); }
};

}  // namespace tarnwick
