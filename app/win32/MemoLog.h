#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/BatchScope.h"
#include "app/KindedLog.h"
#include "app/RunOverview.h"
#include "base/AnsiString.h"

namespace tarnwick {

// The activity log over the text of a multi-line edit control: lines joined by CR LF, as the
// control keeps them. Each line keeps the overview kind it was added with, so that the control
// can show the lines of one kind alone while the log's own text stays whole. The control is
// scrolled to its last line after every change, or at the end of a batch.
class MemoLog : public KindedLog {
public:
    // `memo` must outlive the log. A control that already holds text counts as holding one line,
    // of no kind.
    explicit MemoLog(HWND memo);

    // Empties the log; the control shows every line again.
    void Clear() override;
    void AddOfKind(const AnsiString& line, std::uint8_t kind) override;
    // The last line keeps its kind. On an empty log, the text becomes its first line, of no
    // kind.
    void ExtendLast(const AnsiString& text) override;

    // The log's lines joined by CR LF, whatever the control shows.
    const AnsiString& Text() const { return text_; }

    // The number of lines the log holds.
    std::size_t LineCount() const { return kinds_.size(); }

    // From now on the control shows only the lines of `kind` from line `fromLine` on (counted
    // from 0), in their order, exactly as they were added; lines added meanwhile show when they
    // are of that kind.
    void ShowOnly(OverviewKind kind, std::size_t fromLine = 0);
    // The control shows every line again.
    void ShowAll();
    // The kind whose lines alone the control shows; none while it shows every line.
    std::optional<OverviewKind> ShownKind() const { return shownKind_; }
    // The lines that the control shows, joined by CR LF, as it holds them once no batch holds
    // them back: Text() while it shows every line.
    AnsiString ShownText() const;

    // Holds the log's changes back while it lives and hands them to the control at once when
    // the outermost one goes, so that a recovery pass that adds thousands of lines does not lay
    // out and redraw the control for each of them.
    using Batch = BatchScope<MemoLog>;

private:
    friend Batch;
    void BatchBegun();
    void BatchEnded();
    void Append(const AnsiString& text);
    // Hands what changed to the control and scrolls to the end, unless a batch holds it back.
    void Show();

    HWND memo_;
    AnsiString text_;  // the log's text, as the control holds it once shown without a filter
    // Where each line starts in text_, and its kind: an OverviewKind's number or
    // kNoOverviewKind, one byte a line.
    std::vector<std::size_t> starts_;
    std::vector<std::uint8_t> kinds_;
    std::optional<OverviewKind> shownKind_;
    std::size_t shownFrom_ = 0;  // the first line that ShowOnly shows
    std::size_t shown_ = 0;      // how much of text_ the control holds, without a filter
    bool replaced_ = false;      // the control's text is to be replaced as a whole
    int batches_ = 0;
};

}  // namespace tarnwick
