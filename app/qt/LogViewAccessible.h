#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <vector>

namespace tarnwick {

class LogView;

// What a screen reader reads of a log box: a read-only multi-line text, whose name is the box's
// accessible name ("Activity log" in the window). Offsets count the UTF-16 characters of the
// box's text, a line feed between lines. Every answer is built from the lines it covers, so
// that reading a log of a hundred thousand lines costs about what reading a short one does;
// only the text from 0 to the character count, asked for as such, builds the whole text. Lines
// are the log's lines, however they wrap on screen, each with the line feed after it; words,
// sentences and characters are found in the lines around the offset. The box itself tells the
// reader of added text and of moves of the caret (LogView).
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view);

    // Makes every LogView answer through this interface; once is enough, and more do no harm.
    static void Install();

    // The text has no parts of its own: the viewport and the scroll bar's frames would show as
    // nameless objects beside it.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // The one selection: index 0, from its start to its end; both 0 without a selection.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    // There is one selection at most: adding one replaces it.
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    QString text(int startOffset, int endOffset) const override;
    // The item of `boundaryType` before, at or after `offset` (-1 is the end of the text, -2
    // the caret), with its offsets; an empty text and offsets of -1 where there is none. A line
    // runs from its start to the next line's (ItemStarts for the other items); at the end of
    // the text, the word or sentence at it is the last one.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;

    // In screen coordinates; an empty rectangle for a character that is not on screen, and -1
    // for a point outside the text.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;

    void scrollToSubstring(int startIndex, int endIndex) override;
    // The text is of one style throughout: no attributes, over all of it.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Where the items of `boundaryType` (characters, words or sentences) of `text` begin, in
    // order, 0 first, and its length after them: each item runs from its start to the next.
    // Characters are as the eye sees them (a base and its marks, a pair of surrogates), a
    // sentence is one by Unicode's rules and ends at a line feed at the latest, and a word runs
    // from the start of its letters to the start of the next word's, blanks and marks between
    // included, as screen readers take words.
    static std::vector<int> ItemStarts(const QString& text,
                                       QAccessible::TextBoundaryType boundaryType);

private:
    enum class Side { Before, At, After };

    LogView* View() const;
    // The offset that `offset` stands for: -1 the end, -2 the caret, others clamped.
    qsizetype Resolved(int offset) const;
    QString LineText(Side side, qsizetype offset, int* startOffset, int* endOffset) const;
    QString ItemText(Side side, qsizetype offset, QAccessible::TextBoundaryType boundaryType,
                     int* startOffset, int* endOffset) const;
};

}  // namespace tarnwick
