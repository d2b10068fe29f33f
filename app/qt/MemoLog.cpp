#include "app/qt/MemoLog.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

namespace tarnwick {

MemoLog::MemoLog(QPlainTextEdit* memo)
    : memo_(memo), cursor_(memo->document()), hasLine_(!memo->document()->isEmpty()) {}

void MemoLog::Clear() {
    pending_.clear();
    cursor_.select(QTextCursor::Document);
    cursor_.removeSelectedText();
    hasLine_ = false;
    Changed();
}

void MemoLog::Add(const AnsiString& line) {
    if (batches_ > 0) {
        if (hasLine_) {
            pending_ += QChar('\n');
        }
        pending_ += QString::fromStdString(line);
        hasLine_ = true;
        return;
    }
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
    if (batches_ > 0) {
        pending_ += QString::fromStdString(text);
        hasLine_ = true;
        return;
    }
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
        // The batch's lines go in as one text, whose line feeds become the document's blocks:
        // one insertion, one layout of the new blocks.
        log_.cursor_.movePosition(QTextCursor::End);
        log_.cursor_.insertText(log_.pending_);
        log_.pending_.clear();
        log_.cursor_.endEditBlock();
        log_.Changed();
    }
}

}  // namespace tarnwick
