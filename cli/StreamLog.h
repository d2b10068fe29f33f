#pragma once

#include <ostream>

#include "recovery/ActivityLog.h"

namespace tarnwick {

// An activity log written to a stream, one line each. A line is held back until the next one
// starts, or until Finish(), so that it can still be extended.
class StreamLog : public ActivityLog {
public:
    explicit StreamLog(std::ostream& out) : out_(out) {}
    ~StreamLog() override;

    // Forgets the line held back; lines already written to the stream stay there.
    void Clear() override;
    void Add(const AnsiString& line) override;
    void ExtendLast(const AnsiString& text) override;
    // Writes the line held back, if any.
    void Finish();

private:
    std::ostream& out_;
    AnsiString last_;
    bool holding_ = false;
};

}  // namespace tarnwick
