#pragma once

#include <QString>
#include <QTextCursor>

#include "recovery/ActivityLog.h"

class QPlainTextEdit;

namespace tarnwick {

// The activity log over the lines of a plain-text box: one text block per line. The box is
// scrolled to its last line after every change, or at the end of a batch.
class MemoLog : public ActivityLog {
public:
    // `memo` must outlive the log. A box that already holds text counts as holding one line.
    explicit MemoLog(QPlainTextEdit* memo);

    void Clear() override;
    void Add(const AnsiString& line) override;
    // On an empty log, the text becomes its first line.
    void ExtendLast(const AnsiString& text) override;

    // Holds the log's changes back while it lives and shows them all at once when it goes, so
    // that a recovery pass that adds thousands of lines does not lay out and redraw the box for
    // each of them. Batches may nest; the outermost one shows the changes.
    class Batch {
    public:
        explicit Batch(MemoLog& log);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        MemoLog& log_;
    };

private:
    void Changed();

    QPlainTextEdit* memo_;
    QTextCursor cursor_;
    QString pending_;  // what a batch has added so far, lines joined by line feeds
    bool hasLine_;
    int batches_ = 0;
};

}  // namespace tarnwick
