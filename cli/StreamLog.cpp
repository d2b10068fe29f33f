/*
 * Writes log lines to a stream one step late, so that the newest can still grow.
 */
#include "cli/StreamLog.h"

namespace tarnwick {

StreamLog::~StreamLog() {
    Finish();
}

void StreamLog::Clear() {
    last_.clear();
    holding_ = false;
}

void StreamLog::Add(const AnsiString& line) {
    Finish();
    last_ = line;
    holding_ = true;
}

void StreamLog::ExtendLast(const AnsiString& text) {
    // After Finish or Clear no line is held, and the text is dropped.
    if (holding_) {
        last_ += text;
    }
}

void StreamLog::Finish() {
    if (holding_) {
        out_ << last_ << '\n';
        holding_ = false;
    }
}

}  // namespace tarnwick
