#include "app/win32/MemoLog.h"

#include "app/win32/WindowText.h"

namespace tarnwick {

MemoLog::MemoLog(HWND memo) : memo_(memo), text_(WindowText(memo)), shown_(text_.size()) {
    hasLine_ = !text_.empty();
    // The control's default limit of about 32,000 characters would cut a long log short.
    ::SendMessageA(memo_, EM_SETLIMITTEXT, 0, 0);
}

void MemoLog::Clear() {
    text_.clear();
    shown_ = 0;
    replaced_ = true;
    hasLine_ = false;
    Show();
}

void MemoLog::Add(const AnsiString& line) {
    Append(hasLine_ ? "\r\n" + line : line);
    hasLine_ = true;
}

void MemoLog::ExtendLast(const AnsiString& text) {
    Append(text);
    hasLine_ = true;
}

void MemoLog::Append(const AnsiString& text) {
    text_ += text;
    Show();
}

void MemoLog::Show() {
    if (batches_ > 0) {
        return;
    }
    if (replaced_) {
        ::SetWindowTextA(memo_, text_.c_str());
        replaced_ = false;
    } else if (shown_ < text_.size()) {
        // Appending at the end spares the control taking its whole text anew.
        const auto end = static_cast<WPARAM>(::GetWindowTextLengthA(memo_));
        ::SendMessageA(memo_, EM_SETSEL, end, static_cast<LPARAM>(end));
        ::SendMessageA(memo_, EM_REPLACESEL, FALSE,
                       reinterpret_cast<LPARAM>(text_.c_str() + shown_));
    }
    shown_ = text_.size();
    const auto end = static_cast<WPARAM>(::GetWindowTextLengthA(memo_));
    ::SendMessageA(memo_, EM_SETSEL, end, static_cast<LPARAM>(end));
    ::SendMessageA(memo_, EM_SCROLLCARET, 0, 0);
}

void MemoLog::BatchBegun() {
    ::SendMessageA(memo_, WM_SETREDRAW, FALSE, 0);
}

void MemoLog::BatchEnded() {
    Show();
    ::SendMessageA(memo_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(memo_, nullptr, TRUE);
}

}  // namespace tarnwick
