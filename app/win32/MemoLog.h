#pragma once

#include <windows.h>

#include "app/BatchScope.h"
#include "base/AnsiString.h"
#include "recovery/ActivityLog.h"

namespace tarnwick {

// The activity log over the text of a multi-line edit control: lines joined by CR LF, as the
// control keeps them. The control is scrolled to its last line after every change, or at the end
// of a batch.
class MemoLog : public ActivityLog {
public:
    // `memo` must outlive the log. A control that already holds text counts as holding one line.
    explicit MemoLog(HWND memo);

    void Clear() override;
    void Add(const AnsiString& line) override;
    // On an empty log, the text becomes its first line.
    void ExtendLast(const AnsiString& text) override;

    // The log's lines joined by CR LF, as the control shows them once no batch holds them back.
    const AnsiString& Text() const { return text_; }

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
    AnsiString text_;        // the log's text, as the control holds it once shown
    std::size_t shown_ = 0;  // how much of text_ the control holds
    bool replaced_ = false;  // the control's text is to be replaced as a whole
    bool hasLine_;
    int batches_ = 0;
};

}  // namespace tarnwick
