/*
 * Holds a read-only log as one UTF-8 string with a table of line starts, and lays lines out only
 * when they are measured, painted or hit. Added text goes through RangeChanged, which puts off the
 * scroll range and the news for screen readers to a single UpdateRange. The scroll bar counts
 * lines, so its value is the first line shown. Under a filter, shown_ maps the indexes that
 * callers use to stored lines. The selection runs from anchor_ to active_, in lines and UTF-16
 * columns; keys and mouse move active_, and AnnounceSelection reports what changed.
 */
#include "app/qt/LogView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <climits>

#include "app/qt/LogViewAccessible.h"

namespace tarnwick {

namespace {

// The blank space between the box's edge and its text, as a text document leaves it.
constexpr int kMargin = 4;

// The height of a laid-out line: one row of the font at least.
int HeightOf(const QTextLayout& layout, const QFontMetrics& metrics) {
    // Must agree with the shortcut in LineHeight, which returns the font's height for a line on
    // one row; otherwise painting, hit testing and the scroll range would place lines differently.
    if (layout.lineCount() <= 1) {
        return metrics.height();
    }
    return std::max(metrics.height(), qCeil(layout.boundingRect().height()));
}

// The UTF-16 length of `bytes` as QString::fromUtf8 decodes them, bytes that are no UTF-8
// included; text of ASCII alone is counted without decoding it.
qsizetype Utf16Length(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return static_cast<qsizetype>(bytes.size());
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).size();
}

// Shared by all views of the process. While it is set it replaces Qt's accessibility as the
// receiver of events, and ReadersListen holds even if no reader is active.
LogView::ReaderNews readerNews = nullptr;

// An offset as Qt's accessibility takes it, which counts in int.
int AsInt(qsizetype offset) {
    return static_cast<int>(std::min<qsizetype>(offset, INT_MAX));
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    LogViewAccessible::Install();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // One step is one line, not one pixel.
    verticalScrollBar()->setSingleStep(1);
}

LogView::~LogView() = default;

std::string_view LogView::LineBytes(int index) const {
    if (index < 0 || index >= LineCount()) {
        return {};
    }
    const std::size_t line =
        filtered_ ? static_cast<std::size_t>(shown_[static_cast<std::size_t>(index)])
                  : static_cast<std::size_t>(index);
    const std::size_t start = starts_[line];
    const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

QString LogView::Line(int index) const {
    const std::string_view bytes = LineBytes(index);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString LogView::toPlainText() const {
    if (!filtered_) {
        return QString::fromStdString(text_);
    }
    std::string text;
    for (int line = 0; line < LineCount(); ++line) {
        if (line > 0) {
            text += '\n';
        }
        text += LineBytes(line);
    }
    return QString::fromStdString(text);
}

// Empty text leaves no line at all, while a line feed at the end opens an empty last line: "a\n"
// has the starts {0, 2} and so two lines. The lines get no kind, as plain text tells none.
void LogView::setPlainText(const QString& text) {
    Clear();
    if (text.isEmpty()) {
        return;
    }
    text_ = text.toStdString();
    starts_.push_back(0);
    for (std::size_t at = text_.find('\n'); at != std::string::npos;
         at = text_.find('\n', at + 1)) {
        starts_.push_back(at + 1);
    }
    kinds_.assign(starts_.size(), kNoOverviewKind);
    RangeChanged();
}

void LogView::ShowOnly(std::vector<int> lines) {
    const int count = static_cast<int>(starts_.size());
    // LineBytes uses the entries of shown_ as indexes into starts_ without a check, so numbers
    // outside the log must go here. The order given is kept as the order shown.
    std::erase_if(lines, [count](int line) { return line < 0 || line >= count; });
    SetShown(true, std::move(lines));
    // The lines of a kind are read from their first one on.
    verticalScrollBar()->setValue(0);
}

void LogView::ShowAll() {
    if (!filtered_) {
        return;
    }
    SetShown(false, {});
    // The log stands as it did after the run: its last lines show.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The order matters: the remove event quotes the old text, so it must be sent before the filter
// and the lines change, and the offsets must be cleared after that, since building the quote may
// have filled them.
void LogView::SetShown(bool filtered, std::vector<int> lines) {
    // Readers lose the text they were told of; the text shown now comes as news when the
    // range is updated below.
    if (announced_ > 0 && ReadersListen()) {
        QAccessibleTextRemoveEvent event(this, 0, TextBetween(0, announced_));
        event.setCursorPosition(0);
        Tell(event);
    }
    // A count of told characters becomes 0, so the next AnnounceAdded reports the whole text as
    // inserted. A -1, which means that no reader was listening, stays -1, and a reader that comes
    // later gets no news of old text.
    announced_ = std::min<qsizetype>(announced_, 0);
    filtered_ = filtered;
    shown_ = std::move(lines);
    // The offsets were those of the lines shown before.
    offsets_.clear();
    offsets_.shrink_to_fit();
    anchor_ = active_ = Position();
    selecting_ = false;
    // At once, so that the box is ready to paint when the events in hand are done.
    UpdateRange();
}

// The offset where the last line begins plus that line's length. For "ab\ncde" the offsets are {0,
// 3}, so the count is 3 + 3 = 6, line feed included. The last length is measured on each call
// because ExtendLast can still change it.
qsizetype LogView::CharacterCount() const {
    if (LineCount() == 0) {
        return 0;
    }
    IndexLines();
    return offsets_.back() + Utf16Length(LineBytes(LineCount() - 1));
}

// Brings offsets_ up to one entry for each shown line, measuring only lines added since the last
// call. Entries hold where a line begins, never where it ends, so they stay right when the last
// line grows; a change of filter or a Clear has to empty them.
void LogView::IndexLines() const {
    const auto lines = static_cast<std::size_t>(LineCount());
    if (offsets_.size() == lines) {
        return;
    }
    // Taking over the capacity of the table of lines lets both grow in the same large steps,
    // instead of allocating anew for each few lines.
    offsets_.reserve(filtered_ ? shown_.capacity() : starts_.capacity());
    if (offsets_.empty()) {
        offsets_.push_back(0);
    }
    // Lines before the last are complete: the next start is this one's, its text and a line feed.
    for (std::size_t line = offsets_.size(); line < lines; ++line) {
        offsets_.push_back(offsets_.back() + Utf16Length(LineBytes(static_cast<int>(line) - 1)) +
                           1);
    }
}

LogView::Position LogView::PositionOfOffset(qsizetype offset) const {
    if (LineCount() == 0 || offset <= 0) {
        return Position();
    }
    IndexLines();
    // The last line that begins at or before the offset.
    const auto after = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    const int line = static_cast<int>(after - offsets_.begin()) - 1;
    const qsizetype column = offset - offsets_[static_cast<std::size_t>(line)];
    return Clamped(Position{line, AsInt(column)});
}

qsizetype LogView::OffsetOf(Position position) const {
    if (LineCount() == 0) {
        return 0;
    }
    position = Clamped(position);
    IndexLines();
    return offsets_[static_cast<std::size_t>(position.line)] + position.column;
}

QString LogView::TextBetween(qsizetype from, qsizetype to) const {
    return TextBetween(PositionOfOffset(from), PositionOfOffset(to));
}

QString LogView::TextBetween(Position start, Position end) const {
    if (end <= start) {
        return QString();
    }
    if (start.line == end.line) {
        return Line(start.line).mid(start.column, end.column - start.column);
    }
    QString text = Line(start.line).mid(start.column);
    for (int line = start.line + 1; line < end.line; ++line) {
        text += QChar('\n') + Line(line);
    }
    text += QChar('\n') + Line(end.line).left(end.column);
    return text;
}

void LogView::SetReaderNews(ReaderNews news) {
    readerNews = news;
}

bool LogView::ReadersListen() {
    return readerNews != nullptr || QAccessible::isActive();
}

void LogView::Tell(QAccessibleEvent& event) {
    if (readerNews != nullptr) {
        readerNews(&event);
    } else {
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::AnnounceAdded() {
    if (!ReadersListen()) {
        // Forgets what was told, so that the offsets need not be kept up while nobody listens. The
        // first call with a reader present then only records the current count.
        announced_ = -1;
        return;
    }
    const qsizetype count = CharacterCount();
    // A reader that comes now reads the text as it is; it needs no news of it.
    if (announced_ < 0 || count <= announced_) {
        announced_ = count;
        return;
    }
    QAccessibleTextInsertEvent event(this, AsInt(announced_), TextBetween(announced_, count));
    // The caret stays where it was: the lines come in after it.
    event.setCursorPosition(AsInt(OffsetOf(active_)));
    announced_ = count;
    Tell(event);
}

// Called after anchor_ and active_ have their new values, with the old ones passed in. The caret
// and the selected range are reported apart: if the two ends merely swap, the caret has moved but
// the ordered pair is the same, so only the cursor event goes out.
void LogView::AnnounceSelection(Position anchorBefore, Position activeBefore) {
    if (!ReadersListen() || (anchorBefore == anchor_ && activeBefore == active_)) {
        return;
    }
    const auto offset = [this](Position position) { return AsInt(OffsetOf(position)); };
    if (activeBefore != active_) {
        QAccessibleTextCursorEvent event(this, offset(active_));
        Tell(event);
    }
    if (std::minmax(anchorBefore, activeBefore) != std::minmax(anchor_, active_)) {
        QAccessibleTextSelectionEvent event(this, offset(SelectionStart()), offset(SelectionEnd()));
        event.setCursorPosition(offset(active_));
        Tell(event);
    }
}

// Drops the filter along with the text, since its line numbers would point into a log that is
// gone. The remove event comes first, as it quotes the text being cleared.
void LogView::Clear() {
    // Readers lose the text they were told of; what they were not told of never reached them.
    if (announced_ > 0 && ReadersListen()) {
        QAccessibleTextRemoveEvent event(this, 0, TextBetween(0, announced_));
        event.setCursorPosition(0);
        Tell(event);
    }
    announced_ = std::min<qsizetype>(announced_, 0);
    offsets_.clear();
    offsets_.shrink_to_fit();
    text_.clear();
    text_.shrink_to_fit();
    starts_.clear();
    starts_.shrink_to_fit();
    kinds_.clear();
    kinds_.shrink_to_fit();
    filtered_ = false;
    shown_.clear();
    shown_.shrink_to_fit();
    anchor_ = active_ = Position();
    RangeChanged();
}

// The line feed goes in front of a new line, not after it, so the text never ends in one that
// belongs to no line, and the start is taken once it is in. Under a filter the line is shown
// whatever its kind. A line feed within `line` starts no new line here, unlike in setPlainText.
void LogView::AddLine(std::string_view line, std::uint8_t kind) {
    if (!starts_.empty()) {
        text_ += '\n';
    }
    if (filtered_) {
        shown_.push_back(static_cast<int>(starts_.size()));
    }
    starts_.push_back(text_.size());
    kinds_.push_back(kind);
    text_ += line;
    RangeChanged();
}

// On an empty log this makes the first line, with no kind, so that there is a line to extend.
// Otherwise no table changes: only the end of the last line moves, and that is read from the size
// of text_.
void LogView::ExtendLast(std::string_view text) {
    if (starts_.empty()) {
        if (filtered_) {
            shown_.push_back(0);
        }
        starts_.push_back(0);
        kinds_.push_back(kNoOverviewKind);
    }
    text_ += text;
    RangeChanged();
}

int LogView::WrapWidth() const {
    // At least 1, so that a box narrower than its margins still gives the layout a positive width.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// Rows are placed from y = 0 downwards, so callers add the line's own top. A word wider than the
// box is broken anywhere, which keeps text within the width, as there is no horizontal scroll bar.
void LogView::LayOut(QTextLayout& layout, int index) const {
    layout.setText(Line(index));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal width = WrapWidth();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
}

int LogView::RowCount(int index) const {
    if (index < 0 || index >= LineCount()) {
        return 0;
    }
    QTextLayout layout;
    LayOut(layout, index);
    return std::max(1, layout.lineCount());
}

int LogView::LineHeight(int index) const {
    const QFontMetrics metrics(font());
    // Most lines fit on one row, which the width of their text tells without a layout.
    if (metrics.horizontalAdvance(Line(index)) <= WrapWidth()) {
        return metrics.height();
    }
    QTextLayout layout;
    LayOut(layout, index);
    return HeightOf(layout, metrics);
}

// Many changes in one turn of the event loop share one timer: a thousand added lines cost one
// UpdateRange. If UpdateRange is called directly before the timer fires, it clears the flag and
// the timer does nothing. The timer is bound to this object, so it does not fire after the view is
// gone.
void LogView::RangeChanged() {
    viewport()->update();
    if (!rangePending_) {
        rangePending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (rangePending_) {
                UpdateRange();
            }
        });
    }
}

void LogView::UpdateRange() {
    rangePending_ = false;
    const bool toEnd = endPending_;
    endPending_ = false;
    // The last first line is the one from which the rest of the lines just fill the box: the
    // box can scroll no further.
    const int available = viewport()->height() - kMargin;
    int first = LineCount();
    // Counts back from the end, so it measures only about a boxful of lines however long the log
    // is. With 100 pixels and 50 lines of 20, five lines fit, the sixth makes 120, and first stays
    // at 45. The test against LineCount always takes in the last line, even one taller than the
    // box, so it can be scrolled to.
    for (int used = 0; first > 0;) {
        used += LineHeight(first - 1);
        if (used > available && first < LineCount()) {
            break;
        }
        --first;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, first);
    bar->setPageStep(std::max(1, available / QFontMetrics(font()).height()));
    if (toEnd) {
        bar->setValue(first);
    }
    viewport()->update();
    AnnounceAdded();
}

void LogView::ScrollToEnd() {
    UpdateRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::ScrollToEndLater() {
    // Kept as a flag because the bar's maximum is out of date until UpdateRange has run; setting
    // the value now would stop at the old end.
    endPending_ = true;
    RangeChanged();
}

int LogView::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

// A line cut off by the bottom edge counts too, which is why ScrollToLine and the page keys take
// one off.
int LogView::VisibleLineCount() const {
    int count = 0;
    for (int line = FirstVisibleLine(), y = kMargin; line < LineCount() && y < viewport()->height();
         ++line, ++count) {
        y += LineHeight(line);
    }
    return count;
}

// Gives a null rectangle for a line above or below the box. At the end of a line, where no
// character stands, it is one pixel wide. The two x values are ordered because in right-to-left
// text the next position lies to the left.
QRect LogView::CharacterRect(Position position) const {
    position = Clamped(position);
    if (LineCount() == 0 || position.line < FirstVisibleLine()) {
        return QRect();
    }
    int y = kMargin;
    for (int line = FirstVisibleLine(); line < position.line; ++line) {
        y += LineHeight(line);
        if (y >= viewport()->height()) {
            return QRect();
        }
    }
    QTextLayout layout;
    LayOut(layout, position.line);
    const QTextLine row = layout.lineForTextPosition(position.column);
    if (!row.isValid()) {
        return QRect();
    }
    const qreal left = row.cursorToX(position.column);
    const qreal right =
        position.column < layout.text().size() ? row.cursorToX(position.column + 1) : left + 1;
    return QRect(
        QPoint(kMargin + qFloor(std::min(left, right)), y + qFloor(row.y())),
        QPoint(kMargin + qCeil(std::max(left, right)) - 1, y + qCeil(row.y() + row.height()) - 1));
}

void LogView::ScrollToLine(int line) {
    // The bar clamps to its range, so lines added but not yet counted could not be reached without
    // this.
    if (rangePending_) {
        UpdateRange();
    }
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value()) {
        bar->setValue(line);
    } else if (line >= bar->value() + VisibleLineCount() - 1) {
        // The line goes to the bottom: lines above it are let go until it shows in full.
        int first = line;
        for (int used = LineHeight(line); first > 0;) {
            const int height = LineHeight(first - 1);
            if (used + height > viewport()->height() - kMargin) {
                break;
            }
            used += height;
            --first;
        }
        bar->setValue(std::max(bar->value(), first));
    }
}

LogView::Position LogView::End() const {
    if (LineCount() == 0) {
        return Position();
    }
    return Position{LineCount() - 1, static_cast<int>(Line(LineCount() - 1).size())};
}

// A line before the first gives the very start and one past the last gives the very end, whatever
// the column. Within the log the column may equal the line's length, which is the place after its
// last character.
LogView::Position LogView::Clamped(Position position) const {
    if (LineCount() == 0 || position.line < 0) {
        return Position();
    }
    if (position.line >= LineCount()) {
        return End();
    }
    position.column = std::clamp(position.column, 0, static_cast<int>(Line(position.line).size()));
    return position;
}

QString LogView::SelectedText() const {
    return TextBetween(SelectionStart(), SelectionEnd());
}

// Leaves the scroll position alone, unlike MoveTo, so Select All does not jump to the end of the
// log.
void LogView::Select(Position from, Position to) {
    const Position anchorBefore = anchor_;
    const Position activeBefore = active_;
    anchor_ = Clamped(from);
    active_ = Clamped(to);
    viewport()->update();
    AnnounceSelection(anchorBefore, activeBefore);
}

void LogView::SetCaret(Position to) {
    MoveTo(to, false);
}

void LogView::SelectAll() {
    Select(Position(), End());
}

void LogView::Copy() {
    const QString text = SelectedText();
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

// The view is the menu's parent, so a menu that the caller does not delete lives as long as the
// view.
QMenu* LogView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("&Copy"), this, &LogView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(SelectionStart() != SelectionEnd());
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("Select All"), this, &LogView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(LineCount() > 0);
    return menu;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const Position start = SelectionStart();
    const Position end = SelectionEnd();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());

    int y = kMargin;
    for (int line = FirstVisibleLine(); line < LineCount() && y < viewport()->height(); ++line) {
        QTextLayout layout;
        LayOut(layout, line);
        QList<QTextLayout::FormatRange> selections;
        if (start != end && line >= start.line && line <= end.line) {
            selected.start = line == start.line ? start.column : 0;
            const int stop = line == end.line ? end.column : static_cast<int>(layout.text().size());
            selected.length = stop - selected.start;
            if (selected.length > 0) {
                selections << selected;
            }
        }
        layout.draw(&painter, QPointF(kMargin, y), selections);
        y += HeightOf(layout, metrics);
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps the lines anew; the line at the top stays there where it can.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    UpdateRange();
    if (atEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateRange();
    }
}

// Goes down from the first visible line with the same heights as paintEvent, so that a point finds
// the text drawn under it. Points in the top margin or above give the start of the first visible
// line.
LogView::Position LogView::PositionAt(const QPoint& point) const {
    if (LineCount() == 0) {
        return Position();
    }
    if (point.y() < kMargin) {
        return Position{FirstVisibleLine(), 0};
    }
    int y = kMargin;
    for (int line = FirstVisibleLine(); line < LineCount(); ++line) {
        QTextLayout layout;
        LayOut(layout, line);
        const int height = HeightOf(layout, QFontMetrics(font()));
        if (point.y() < y + height) {
            for (int row = 0; row < layout.lineCount(); ++row) {
                const QTextLine text = layout.lineAt(row);
                // A line's height is rounded up and is at least that of the font, so a point can
                // lie just below its rows; the last row takes it.
                if (point.y() < y + text.y() + text.height() || row + 1 == layout.lineCount()) {
                    return Position{line, text.xToCursor(point.x() - kMargin)};
                }
            }
            return Position{line, 0};
        }
        y += height;
        if (y > viewport()->height()) {
            // Below the box: the line after the last one shown, whose start is where the
            // dragged selection reaches.
            return Clamped(Position{line + 1, 0});
        }
    }
    return End();
}

void LogView::MoveTo(Position to, bool extend) {
    const Position anchorBefore = anchor_;
    const Position activeBefore = active_;
    active_ = Clamped(to);
    if (!extend) {
        anchor_ = active_;
    }
    ScrollToLine(active_.line);
    viewport()->update();
    AnnounceSelection(anchorBefore, activeBefore);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // One line less than is visible, so that a line of the old page stays in sight: with 10
    // visible lines a page moves by 9.
    const int page = std::max(1, VisibleLineCount() - 1);
    // Without Shift the keys scroll; with it they move the selection's moving end.
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            if (shift) {
                // The line is held at 0 because Clamped would turn a negative one into column 0 as
                // well. The column is cut to each line it passes: going from column 30 over a line
                // of 5 characters leaves 5 for the next step.
                MoveTo(Position{std::max(0, active_.line + step), active_.column}, true);
            } else {
                bar->setValue(bar->value() + step);
            }
            return;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int step = event->key() == Qt::Key_PageUp ? -page : page;
            if (shift) {
                MoveTo(Position{std::max(0, active_.line + step), active_.column}, true);
            } else {
                bar->setValue(bar->value() + step);
            }
            return;
        }
        case Qt::Key_Home:
        case Qt::Key_End: {
            const bool home = event->key() == Qt::Key_Home;
            if (shift) {
                Position to = active_;
                if (control) {
                    to = home ? Position() : End();
                } else {
                    to.column = home ? 0 : static_cast<int>(Line(to.line).size());
                }
                MoveTo(to, true);
            } else {
                bar->setValue(home ? 0 : bar->maximum());
            }
            return;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (shift) {
                Position to = active_;
                if (event->key() == Qt::Key_Left) {
                    if (to.column > 0) {
                        --to.column;
                    } else if (to.line > 0) {
                        // The line feed counts as one step: from column 0 the end goes to the end
                        // of the line above, and from a line's end to the start of the next.
                        to = Position{to.line - 1, static_cast<int>(Line(to.line - 1).size())};
                    }
                } else if (to.column < Line(to.line).size()) {
                    ++to.column;
                } else if (to.line + 1 < LineCount()) {
                    to = Position{to.line + 1, 0};
                }
                MoveTo(to, true);
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter stays in the box, which is read-only: nothing happens.
            return;
        case Qt::Key_Escape:
            // Left to the window, which may have a use for it.
            event->ignore();
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    selecting_ = true;
    const Position anchorBefore = anchor_;
    const Position activeBefore = active_;
    // Sets the ends directly, as MoveTo would scroll a partly visible bottom line into view and
    // shift the text under the pointer. With Shift the anchor stays and the selection extends to
    // the click.
    active_ = PositionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        anchor_ = active_;
    }
    viewport()->update();
    AnnounceSelection(anchorBefore, activeBefore);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls the box a line at a time.
    if (point.y() < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    } else if (point.y() > viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    const Position activeBefore = active_;
    // Looked up after the scrolling, so that the selection reaches the line just uncovered. The
    // anchor never moves during a drag, so it serves as its own earlier value below.
    active_ = PositionAt(point);
    viewport()->update();
    AnnounceSelection(anchor_, activeBefore);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        // Where the system has a selection buffer (X11), the selection goes there as well.
        QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection() && SelectionStart() != SelectionEnd()) {
            clipboard->setText(SelectedText(), QClipboard::Selection);
        }
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A double click selects the word under the pointer.
    const Position at = PositionAt(event->position().toPoint());
    const QString line = Line(at.line);
    // Both ends start at the click and move outwards over letters and digits: in "run-12 ok" a
    // click at column 4 selects "12". With neither on either side the selection is empty, as it is
    // on an empty log, where both loops end at once.
    int start = at.column;
    int end = at.column;
    while (start > 0 && line.at(start - 1).isLetterOrNumber()) {
        --start;
    }
    while (end < line.size() && line.at(end).isLetterOrNumber()) {
        ++end;
    }
    Select(Position{at.line, start}, Position{at.line, end});
}

}  // namespace tarnwick
