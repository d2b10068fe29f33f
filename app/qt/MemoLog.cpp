#include "app/qt/MemoLog.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

namespace tarnwick {

MemoLog::MemoLog(QPlainTextEdit* memo)
    : memo_(memo), cursor_(memo->document()), hasLine_(!memo->document()->isEmpty()) {}

void MemoLog::Clear() {
    cursor_.select(QTextCursor::Document);
    cursor_.removeSelectedText();
    hasLine_ = false;
    Changed();
}

void MemoLog::Add(const AnsiString& line) {
    cursor_.movePosition(QTextCursor::End);
    // A document always holds a first block, so the first line goes into it; an empty document
    // cannot tell an empty first line from none, hence the flag.
    if (hasLine_) {
        cursor_.insertBlock();
    }
    cursor_.insertText(QString::fromStdString(line));
    hasLine_ = true;
    Changed();
}

void MemoLog::ExtendLast(const AnsiString& text) {
    cursor_.movePosition(QTextCursor::End);
    cursor_.insertText(QString::fromStdString(text));
    hasLine_ = true;
    Changed();
}

void MemoLog::Changed() {
    if (batches_ == 0) {
        memo_->moveCursor(QTextCursor::End);
    }
}

MemoLog::Batch::Batch(MemoLog& log) : log_(log) {
    if (log_.batches_++ == 0) {
        log_.cursor_.beginEditBlock();
    }
}

MemoLog::Batch::~Batch() {
    if (--log_.batches_ == 0) {
        log_.cursor_.endEditBlock();
        log_.Changed();
    }
}

}  // namespace tarnwick
