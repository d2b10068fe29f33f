/*
 * Keeps the whole log in text_ and brings the edit control up to date from it, either by appending
 * the part not yet shown or by replacing everything. Lines are found through starts_ and kinds_,
 * which run in parallel, one entry per line. Changes go through Show, which holds back while a
 * batch is open; shown_ and replaced_ record what the control is still owed.
 */
#include "app/win32/MemoLog.h"

#include "app/win32/WindowText.h"

namespace tarnwick {

// Text already in the control counts as shown and is taken as one line, whatever breaks it holds.
MemoLog::MemoLog(HWND memo) : memo_(memo), text_(WindowText(memo)), shown_(text_.size()) {
    if (!text_.empty()) {
        starts_.push_back(0);
        kinds_.push_back(kNoOverviewKind);
    }
    // The control's default limit of about 32,000 characters would cut a long log short.
    ::SendMessageA(memo_, EM_SETLIMITTEXT, 0, 0);
}

void MemoLog::Clear() {
    text_.clear();
    starts_.clear();
    kinds_.clear();
    shownKind_.reset();
    shown_ = 0;
    replaced_ = true;
    Show();
}

void MemoLog::AddOfKind(const AnsiString& line, std::uint8_t kind) {
    // Judged by starts_, not text_, so that an empty first line still gets a break after it.
    const bool first = starts_.empty();
    // The start lies past the CR LF that Append adds: after "ab", the line "cd" starts at 2 + 2 =
    // 4.
    starts_.push_back(first ? text_.size() : text_.size() + 2);
    kinds_.push_back(kind);
    Append(first ? line : "\r\n" + line);
}

void MemoLog::ExtendLast(const AnsiString& text) {
    if (starts_.empty()) {
        starts_.push_back(0);
        kinds_.push_back(kNoOverviewKind);
    }
    Append(text);
}

void MemoLog::ShowOnly(OverviewKind kind, std::size_t fromLine) {
    shownKind_ = kind;
    shownFrom_ = fromLine;
    replaced_ = true;
    Show();
}

void MemoLog::ShowAll() {
    if (!shownKind_) {
        return;
    }
    shownKind_.reset();
    replaced_ = true;
    Show();
}

AnsiString MemoLog::ShownText() const {
    if (!shownKind_) {
        return text_;
    }
    AnsiString shown;
    bool first = true;
    for (const int line : LinesOfKind(kinds_, *shownKind_)) {
        const auto index = static_cast<std::size_t>(line);
        if (index < shownFrom_) {
            continue;
        }
        // With "ab" and "cd" the starts are 0 and 4, so the first line ends at 4 - 2 = 2; the last
        // one runs to the end of text_.
        const std::size_t start = starts_[index];
        // A line ends where the CR LF before the next one begins.
        const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 2 : text_.size();
        if (!first) {
            shown += "\r\n";
        }
        shown.append(text_, start, end - start);
        first = false;
    }
    return shown;
}

void MemoLog::Append(const AnsiString& text) {
    text_ += text;
    // A filtered control holds other text than the log's: what it shows is made anew.
    if (shownKind_) {
        replaced_ = true;
    }
    Show();
}

void MemoLog::Show() {
    if (batches_ > 0) {
        return;
    }
    if (replaced_) {
        ::SetWindowTextA(memo_, shownKind_ ? ShownText().c_str() : text_.c_str());
        replaced_ = false;
    } else if (shown_ < text_.size()) {
        // Appending at the end spares the control taking its whole text anew.
        const auto end = static_cast<WPARAM>(::GetWindowTextLengthA(memo_));
        ::SendMessageA(memo_, EM_SETSEL, end, static_cast<LPARAM>(end));
        ::SendMessageA(memo_, EM_REPLACESEL, FALSE,
                       reinterpret_cast<LPARAM>(text_.c_str() + shown_));
    }
    // Counts characters of text_, even under a filter, when the control holds fewer; leaving the
    // filter sets replaced_, so appending never resumes from a filtered text.
    shown_ = text_.size();
    const auto end = static_cast<WPARAM>(::GetWindowTextLengthA(memo_));
    ::SendMessageA(memo_, EM_SETSEL, end, static_cast<LPARAM>(end));
    ::SendMessageA(memo_, EM_SCROLLCARET, 0, 0);
}

void MemoLog::BatchBegun() {
    ::SendMessageA(memo_, WM_SETREDRAW, FALSE, 0);
}

void MemoLog::BatchEnded() {
    // The text held back goes in while redrawing is still off, so the control is painted once for
    // the whole batch.
    Show();
    ::SendMessageA(memo_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(memo_, nullptr, TRUE);
}

}  // namespace tarnwick
