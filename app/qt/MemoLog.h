#pragma once

#include <cstdint>

#include "app/BatchScope.h"
#include "app/KindedLog.h"

namespace tarnwick {

class LogView;

// The activity log over the lines of a log box, which keeps each line's overview kind beside
// it (a line added without one is of kNoOverviewKind). The box is scrolled to its last line
// once the events in hand are done, or at once at the end of a batch.
class MemoLog : public KindedLog {
public:
    // `memo` must outlive the log. The lines the box holds already are the log's first lines.
    explicit MemoLog(LogView* memo);

    void Clear() override;
    void AddOfKind(const AnsiString& line, std::uint8_t kind) override;
    // On an empty log, the text becomes its first line.
    void ExtendLast(const AnsiString& text) override;

    // Holds the scrolling back while it lives and scrolls once when the outermost one goes, so
    // that a recovery pass that adds thousands of lines does not measure the box's lines for
    // each of them.
    using Batch = BatchScope<MemoLog>;

private:
    friend Batch;
    void BatchBegun() {}
    void BatchEnded();
    void Changed();

    LogView* memo_;
    int batches_ = 0;
};

}  // namespace tarnwick
