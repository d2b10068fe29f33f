#pragma once

namespace tarnwick {

// A scope that holds the changes of a window's log `Log` back while it lives, so that a run that
// adds thousands of lines does not lay out, redraw or scroll the log for each of them. Scopes may
// nest; the outermost one starting calls `log.BatchBegun()`, its end `log.BatchEnded()`, which
// shows what changed. `Log` keeps the count of open scopes in an int member `batches_` and makes
// BatchScope<Log> its friend.
template <class Log>
class BatchScope {
public:
    explicit BatchScope(Log& log) : log_(log) {
        if (log_.batches_++ == 0) {
            log_.BatchBegun();
        }
    }
    ~BatchScope() {
        if (--log_.batches_ == 0) {
            log_.BatchEnded();
        }
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    Log& log_;
};

}  // namespace tarnwick
