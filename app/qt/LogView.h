#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunOverview.h"

class QAccessibleEvent;
class QMenu;
class QTextLayout;

namespace tarnwick {

// A read-only box of many lines of text that lays out only the lines on screen, so that a log of
// a hundred thousand lines costs little more than its text. Long lines wrap at the box's width
// and there is no horizontal scrolling; the box scrolls by whole lines (scroll bar, wheel, Up,
// Down, Page Up, Page Down, Ctrl+Home, Ctrl+End). Text is selected with the mouse, or with Shift
// and the arrow, page, Home and End keys; Ctrl+A selects all and Ctrl+C copies the selection.
// Typing changes nothing, and Enter stays in the box.
//
// Each line of the log keeps an overview kind (RunOverview.h). The box can show some of the
// log's lines alone (ShowOnly), as a filter does: then the lines, the text, the selection, Copy,
// Select All and the scrolling are those of the lines shown, in their order, and the log itself
// keeps every line. A line added while a filter is on shows too, so that nothing new goes unseen.
//
// For a screen reader the box is a read-only text (LogViewAccessible): offsets count UTF-16
// characters of toPlainText(), a line feed between lines. Readers are told of the text added
// each time the box updates its scroll range, so that the lines of one batch come as one
// insertion, of each move of the selection, and of a change of the lines shown as the removal
// of the text they knew and the insertion of the text shown now.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)

public:
    // A place in the text: a line, counted from 0, and a position in its UTF-16 text.
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The number of lines shown; 0 for an empty box.
    int LineCount() const {
        return static_cast<int>(filtered_ ? shown_.size() : starts_.size());
    }
    // Line `index` of those shown; empty outside them.
    QString Line(int index) const;
    // All lines shown, each but the last followed by a line feed.
    QString toPlainText() const;
    // The lines of `text`, split at line feeds, replace all lines, of no kind; an empty text
    // leaves none.
    void setPlainText(const QString& text);

    // The overview kind of each line of the log, shown or not, by its number in the log: an
    // OverviewKind's number, or kNoOverviewKind.
    const std::vector<std::uint8_t>& Kinds() const { return kinds_; }
    // Shows only the log's lines `lines`, by their number in the log, ascending; numbers
    // outside the log are left out. The selection goes, and the box shows the first of them.
    void ShowOnly(std::vector<int> lines);
    // Shows every line of the log again, scrolled to the end; nothing changes without a filter.
    void ShowAll();
    // Whether ShowOnly's lines are shown, rather than every line.
    bool Filtered() const { return filtered_; }

    // The number of characters of toPlainText(), without building it.
    qsizetype CharacterCount() const;
    // The place of character `offset` of toPlainText(), the offset clamped to the text; an
    // offset on a line feed is the end of the line before it.
    Position PositionOfOffset(qsizetype offset) const;
    // The offset in toPlainText() of `position`, clamped to the text.
    qsizetype OffsetOf(Position position) const;
    // Characters `from` up to `to` of toPlainText(), built from the lines between them alone;
    // the offsets are clamped to the text.
    QString TextBetween(qsizetype from, qsizetype to) const;

    // What tells screen readers of a change of the box's text, caret or selection.
    using ReaderNews = void (*)(QAccessibleEvent* event);
    // Replaces Qt's accessibility bridge as what takes the news, as tests do, which run without
    // a bridge; null gives the news back to the bridge. Without a replacement, no news is made
    // while the bridge is not active.
    static void SetReaderNews(ReaderNews news);

    // Removes every line, and the filter with them.
    void Clear();
    // `line`, UTF-8 text without line feeds, becomes a new last line of the log, of `kind`.
    void AddLine(std::string_view line, std::uint8_t kind = kNoOverviewKind);
    // Appends `text` to the log's last line, which it becomes, of no kind, on an empty box.
    void ExtendLast(std::string_view text);

    // Scrolls to the end, so that the last line shows at the bottom.
    void ScrollToEnd();
    // The same once the events in hand are done, so that many lines added one by one are
    // measured once; a ScrollToEnd before then does it at once.
    void ScrollToEndLater();
    // The first line shown at the top.
    int FirstVisibleLine() const;
    // The lines shown, in full or in part, from FirstVisibleLine on.
    int VisibleLineCount() const;
    // The rows that line `index` takes at the box's width; 0 outside the lines.
    int RowCount(int index) const;
    // Scrolls as little as needed for line `line` to show in full.
    void ScrollToLine(int line);
    // Where the character at `position` shows, in the viewport's coordinates; an empty
    // rectangle when its line is not on screen. The end of a line gives a narrow rectangle
    // after its last character.
    QRect CharacterRect(Position position) const;
    // The place under `point` of the viewport; before the first line or after the last one
    // for points above or below the text.
    Position PositionAt(const QPoint& point) const;

    // The selection: empty when no text is selected. Its ends are ordered.
    Position SelectionStart() const { return std::min(anchor_, active_); }
    Position SelectionEnd() const { return std::max(anchor_, active_); }
    // The caret: the selection's end that keys move, its start when nothing is selected.
    Position Caret() const { return active_; }
    // The selected text, lines joined by line feeds; empty without a selection.
    QString SelectedText() const;
    // Selects from `from` to `to` (`to` is the end that keys move), clamped to the text.
    void Select(Position from, Position to);
    // Puts the caret at `to` with nothing selected, and scrolls its line into view.
    void SetCaret(Position to);
    void SelectAll();
    // Puts the selected text on the clipboard; without a selection nothing changes.
    void Copy();

    // The box's own context menu: Copy and Select All. The caller owns it.
    QMenu* createStandardContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text from `start` up to `end`, lines joined by line feeds; empty unless end > start.
    QString TextBetween(Position start, Position end) const;
    // The text of line `index` of those shown.
    std::string_view LineBytes(int index) const;
    // Makes `lines` the lines shown, or every line when `filtered` is false, and tells readers.
    void SetShown(bool filtered, std::vector<int> lines);
    // Lays out line `index` at the box's width, rows one under another from 0.
    void LayOut(QTextLayout& layout, int index) const;
    int LineHeight(int index) const;
    int WrapWidth() const;
    // Sets the scroll bar's range to the lines, now or, for a change of the text, once the
    // events in hand are done, so that many changes in a row cost one update.
    void UpdateRange();
    void RangeChanged();
    // Extends the index of the lines' offsets over every line.
    void IndexLines() const;
    // Tells screen readers of the text added since they were told last.
    void AnnounceAdded();
    // Tells screen readers of a move of the caret or the selection from where it was.
    void AnnounceSelection(Position anchorBefore, Position activeBefore);
    static bool ReadersListen();
    static void Tell(QAccessibleEvent& event);
    // Moves the selection's moving end to `to`, keeping the anchor when `extend` is set, and
    // scrolls that end into view.
    void MoveTo(Position to, bool extend);
    Position Clamped(Position position) const;
    Position End() const;

    std::string text_;                 // the log's lines, each but the last followed by '\n'
    std::vector<std::size_t> starts_;  // where each line of the log begins in text_
    std::vector<std::uint8_t> kinds_;  // the overview kind of each line of the log
    bool filtered_ = false;            // shown_ holds the lines shown, not every line
    std::vector<int> shown_;           // the log's lines shown, by number, while filtered_
    // Where each line shown begins in toPlainText(), for the first lines; made as screen
    // readers ask, so that it costs nothing without one. Only the last line ever changes, and
    // no line's start depends on it; a change of the lines shown makes it anew.
    mutable std::vector<qsizetype> offsets_;
    // The characters that screen readers were told of; -1 while none listen.
    qsizetype announced_ = -1;
    Position anchor_;
    Position active_;
    bool selecting_ = false;  // a mouse button is held down over the text
    bool rangePending_ = false;
    bool endPending_ = false;  // the pending range update scrolls to the end
};

}  // namespace tarnwick
