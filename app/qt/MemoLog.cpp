/*
 * Forwards every change to the box and lets Changed decide whether a scroll is due.
 */
#include "app/qt/MemoLog.h"

#include "app/qt/LogView.h"

namespace tarnwick {

MemoLog::MemoLog(LogView* memo) : memo_(memo) {}

void MemoLog::Clear() {
    memo_->Clear();
    Changed();
}

void MemoLog::AddOfKind(const AnsiString& line, std::uint8_t kind) {
    memo_->AddLine(line, kind);
    Changed();
}

void MemoLog::ExtendLast(const AnsiString& text) {
    memo_->ExtendLast(text);
    Changed();
}

void MemoLog::Changed() {
    // While a batch is open no scroll is queued; BatchEnded makes up for it.
    if (batches_ == 0) {
        memo_->ScrollToEndLater();
    }
}

void MemoLog::BatchEnded() {
    memo_->ScrollToEnd();
}

}  // namespace tarnwick
