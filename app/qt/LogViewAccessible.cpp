/*
 * Gives screen readers access to a LogView as one text, addressed by character offsets. The
 * factory, once installed with Qt, wraps a view in a LogViewAccessible, whose text, selection and
 * caret are read from the view on each call. An offset that a caller passes goes through Resolved
 * and becomes a line and column in the view; results go back through ToInt. Requests for the piece
 * of text before, at or after an offset first check its range, then go to LineText for lines and
 * paragraphs, or to ItemText, which splits text with ItemStarts, for characters, words and
 * sentences.
 */
#include "app/qt/LogViewAccessible.h"

#include <QAccessible>
#include <QLatin1StringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

#include "app/qt/LogView.h"

namespace tarnwick {

namespace {

// Qt's text interface counts in int while the view counts in qsizetype, so an offset past INT_MAX
// is reported as INT_MAX instead of wrapping to a negative number.
int ToInt(qsizetype value) {
    return static_cast<int>(std::clamp<qsizetype>(value, -1, INT_MAX));
}

}  // namespace

// Item i runs from starts[i] up to starts[i + 1], so the list has one entry more than there are
// items. For words, "ab, cd" gives 0, 4, 6: the items "ab, " and "cd". An empty text gives 0, 0.
std::vector<int> LogViewAccessible::ItemStarts(const QString& text,
                                               QAccessible::TextBoundaryType boundaryType) {
    const auto type = boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                      : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                  : QTextBoundaryFinder::Sentence;
    std::vector<int> starts{0};
    QTextBoundaryFinder finder(type, text);
    // The finder returns -1 when no boundary is left. The boundary at the text's end is left out
    // here because it is added once after the loop, whatever its reasons.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary()) {
        // A word begins where a word's letters do: the blanks and marks after a word are
        // part of it.
        if (type != QTextBoundaryFinder::Word ||
            (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
            starts.push_back(static_cast<int>(at));
        }
    }
    starts.push_back(static_cast<int>(text.size()));
    return starts;
}

namespace {

// Returning null leaves the object to Qt's other factories. The key must be the view's full class
// name, namespace included, as the meta-object gives it.
QAccessibleInterface* LogViewInterface(const QString& key, QObject* object) {
    auto* view = qobject_cast<LogView*>(object);
    if (view == nullptr || key != QLatin1StringView(LogView::staticMetaObject.className())) {
        return nullptr;
    }
    return new LogViewAccessible(view);
}

}  // namespace

LogViewAccessible::LogViewAccessible(LogView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

// The lambda initialises a function-local static, so it runs on the first call alone.
void LogViewAccessible::Install() {
    // Qt keeps a factory once however often it is installed.
    static const bool installed = [] {
        QAccessible::installFactory(LogViewInterface);
        return true;
    }();
    (void)installed;
}

LogView* LogViewAccessible::View() const {
    return static_cast<LogView*>(widget());
}

QAccessible::State LogViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

// The cast comes before the conversion to void*, because the text interface is a base class of its
// own and its address can differ from that of this object.
void* LogViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// There is at most one selection, with index 0; any other index, or an empty selection, gives the
// range 0 to 0.
void LogViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const LogView* view = View();
    if (selectionIndex != 0 || view->SelectionStart() == view->SelectionEnd()) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = ToInt(view->OffsetOf(view->SelectionStart()));
    *endOffset = ToInt(view->OffsetOf(view->SelectionEnd()));
}

int LogViewAccessible::selectionCount() const {
    return View()->SelectionStart() == View()->SelectionEnd() ? 0 : 1;
}

// The view holds a single selection, so adding one replaces what was selected.
void LogViewAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

// Selecting from the caret to itself empties the selection without moving the caret.
void LogViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        View()->Select(View()->Caret(), View()->Caret());
    }
}

// The end offset becomes the end that keys move, so a start greater than the end selects the same
// text with the caret at its front.
void LogViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) {
        return;
    }
    LogView* view = View();
    view->Select(view->PositionOfOffset(Resolved(startOffset)),
                 view->PositionOfOffset(Resolved(endOffset)));
}

int LogViewAccessible::cursorPosition() const {
    return ToInt(View()->OffsetOf(View()->Caret()));
}

void LogViewAccessible::setCursorPosition(int position) {
    View()->SetCaret(View()->PositionOfOffset(Resolved(position)));
}

QString LogViewAccessible::text(int startOffset, int endOffset) const {
    return View()->TextBetween(Resolved(startOffset), Resolved(endOffset));
}

int LogViewAccessible::characterCount() const {
    return ToInt(View()->CharacterCount());
}

// -1 stands for the end of the text and -2 for the caret. Other values pass unchanged, even when
// out of range, so callers must check them or rely on the view's clamping.
qsizetype LogViewAccessible::Resolved(int offset) const {
    if (offset == -1) {
        return View()->CharacterCount();
    }
    if (offset == -2) {
        return View()->OffsetOf(View()->Caret());
    }
    return offset;
}

// The range takes in the line's own line feed: in "ab\ncd", offset 1 with Side::At gives "ab\n",
// from 0 to 3. With no such line, the out parameters stay as the caller set them.
QString LogViewAccessible::LineText(Side side, qsizetype offset, int* startOffset,
                                    int* endOffset) const {
    const LogView* view = View();
    const LogView::Position at = view->PositionOfOffset(offset);
    const int line = at.line + (side == Side::Before ? -1 : side == Side::After ? 1 : 0);
    if (line < 0 || line >= view->LineCount()) {
        return QString();
    }
    const qsizetype start = view->OffsetOf(LogView::Position{line, 0});
    const qsizetype end = line + 1 < view->LineCount()
                              ? view->OffsetOf(LogView::Position{line + 1, 0})
                              : view->CharacterCount();
    *startOffset = ToInt(start);
    *endOffset = ToInt(end);
    return view->TextBetween(start, end);
}

// Needs a text that isn't empty and an offset from 0 to its length, which the callers check.
QString LogViewAccessible::ItemText(Side side, qsizetype offset,
                                    QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                    int* endOffset) const {
    const LogView* view = View();
    const int line = view->PositionOfOffset(offset).line;
    const int lastLine = view->LineCount() - 1;
    // Items mostly begin and end within a few lines around the offset; where the answer
    // reaches the edge of those lines, which need not be an item's start, twice as many are
    // taken, up to all of them.
    for (qsizetype reach = 1;; reach *= 2) {
        const int first = static_cast<int>(std::max<qsizetype>(0, line - reach));
        const int last = static_cast<int>(std::min<qsizetype>(lastLine, line + reach));
        const qsizetype from = view->OffsetOf(LogView::Position{first, 0});
        const qsizetype to = last < lastLine ? view->OffsetOf(LogView::Position{last + 1, 0})
                                             : view->CharacterCount();
        const QString window = view->TextBetween(from, to);
        const std::vector<int> starts = ItemStarts(window, boundaryType);
        const int at = ToInt(offset - from);
        // The item that holds the offset begins at the last start at or before it; at the end
        // of the text, the last item does.
        std::size_t item = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
        // Only an offset at the text's end lands on the closing entry, which starts no item. With
        // "ab\ncd" split into words at 0, 3, 5, offset 5 finds index 2 and steps back to 1, "cd".
        if (item + 1 == starts.size()) {
            --item;
        }
        // Signed, so that the item before the first is -1 and not a huge index.
        const std::ptrdiff_t wanted =
            static_cast<std::ptrdiff_t>(item) + (side == Side::Before  ? -1
                                                 : side == Side::After ? 1
                                                                       : 0);
        const bool startsWindow = first > 0;      // the window's first start may be no item's
        const bool endsWindow = last < lastLine;  // and its last one no item's end
        const bool whole = !startsWindow && !endsWindow;
        if (wanted < 0 || wanted + 1 >= static_cast<std::ptrdiff_t>(starts.size())) {
            if (whole) {
                return QString();
            }
            continue;
        }
        const auto begin = static_cast<std::size_t>(wanted);
        if (!whole &&
            ((begin == 0 && startsWindow) || (begin + 2 == starts.size() && endsWindow))) {
            continue;
        }
        *startOffset = ToInt(from + starts[begin]);
        *endOffset = ToInt(from + starts[begin + 1]);
        return window.mid(starts[begin], starts[begin + 1] - starts[begin]);
    }
}

QString LogViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const qsizetype at = Resolved(offset);
    // The text's end is accepted here, since text lies before it, while offset 0 has nothing
    // before it.
    if (at <= 0 || at > View()->CharacterCount() || boundaryType == QAccessible::NoBoundary) {
        return QString();
    }
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        return LineText(Side::Before, at, startOffset, endOffset);
    }
    return ItemText(Side::Before, at, boundaryType, startOffset, endOffset);
}

QString LogViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const qsizetype at = Resolved(offset);
    // Unlike the search backwards, this refuses the text's end, which nothing follows.
    if (at < 0 || at >= View()->CharacterCount() || boundaryType == QAccessible::NoBoundary) {
        return QString();
    }
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        return LineText(Side::After, at, startOffset, endOffset);
    }
    return ItemText(Side::After, at, boundaryType, startOffset, endOffset);
}

QString LogViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const qsizetype count = View()->CharacterCount();
    const qsizetype at = Resolved(offset);
    if (count == 0 || at < 0 || at > count) {
        return QString();
    }
    switch (boundaryType) {
        case QAccessible::NoBoundary:
            // The whole text, as asked.
            *startOffset = 0;
            *endOffset = ToInt(count);
            return View()->TextBetween(0, count);
        // A line here is a whole line of the log, however many rows it wraps to.
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
            return LineText(Side::At, at, startOffset, endOffset);
        default:
            // No character starts at the text's end; without this check ItemText would step back
            // and return the last one. Words and sentences do take their last item there.
            if (at == count && boundaryType == QAccessible::CharBoundary) {
                return QString();
            }
            return ItemText(Side::At, at, boundaryType, startOffset, endOffset);
    }
}

QRect LogViewAccessible::characterRect(int offset) const {
    const LogView* view = View();
    const QRect rect = view->CharacterRect(view->PositionOfOffset(Resolved(offset)));
    // A character that isn't on screen gives a null rectangle, not an empty one moved to screen
    // coordinates.
    if (rect.isEmpty()) {
        return QRect();
    }
    return rect.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

int LogViewAccessible::offsetAtPoint(const QPoint& point) const {
    const LogView* view = View();
    const QPoint local = view->viewport()->mapFromGlobal(point);
    // PositionAt also finds a place for points above or below the text, so points outside the
    // viewport must be turned away first.
    if (!view->viewport()->rect().contains(local)) {
        return -1;
    }
    return ToInt(view->OffsetOf(view->PositionAt(local)));
}

// The end index is ignored: only the line where the substring starts is brought into view.
void LogViewAccessible::scrollToSubstring(int startIndex, int) {
    View()->ScrollToLine(View()->PositionOfOffset(Resolved(startIndex)).line);
}

// The whole text is one run without attributes, whichever offset is asked for.
QString LogViewAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

}  // namespace tarnwick
