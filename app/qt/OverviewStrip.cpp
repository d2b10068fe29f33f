#include "app/qt/OverviewStrip.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <numeric>

namespace tarnwick {

namespace {

// Where the first entry begins, and the space between two entries and after the last one.
constexpr int kGap = 5;
constexpr int kEntryHeight = 20;
// The room on each side of an entry's text, beyond the style's margins.
constexpr int kPadding = 3;

// An entry's button. Qt leaves Tab to the focused button of an exclusive group alone, as it does
// for radio buttons; here Tab stops at every entry, as it does at every other button.
class EntryButton : public QPushButton {
public:
    EntryButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        for (QPushButton* entry : parentWidget()->findChildren<QPushButton*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            entry->setFocusPolicy(Qt::StrongFocus);
        }
    }
};

// The width of `button` around a text of `text`'s size, as its style draws it, with room on
// each side; the least width that styles give a button with text plays no part.
int WidthFor(const QPushButton& button, QSize text) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.features = QStyleOptionButton::Flat | QStyleOptionButton::AutoDefaultButton;
    return button.style()->sizeFromContents(QStyle::CT_PushButton, &option, text, &button).width() +
           2 * kPadding;
}

}  // namespace

OverviewStrip::OverviewStrip(QWidget* parent) : QFrame(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A screen reader's toggle checks an entry without a click: the choice is the entry
        // that goes down, however it went.
        if (checked && !showing_) {
            emit Chosen(id);
        }
    });
}

void OverviewStrip::SetTabNeighbours(QWidget* before, QWidget* after) {
    before_ = before;
    after_ = after;
}

void OverviewStrip::ShowOverview(const OverviewCounts& counts, bool dryRun) {
    Clear();
    const std::vector<OverviewEntry> entries = OverviewEntries(counts, dryRun);
    if (entries.empty()) {
        return;
    }
    showing_ = true;
    AddEntry(QString::fromLatin1(kOverviewAll), QString::fromLatin1(kOverviewAllTip), kAll);
    for (const OverviewEntry& entry : entries) {
        AddEntry(QString::fromStdString(entry.text), QString::fromStdString(entry.tip),
                 static_cast<int>(entry.kind));
    }
    entries_.front().button->setChecked(true);
    showing_ = false;
    LayOutEntries();
    // Tab goes from the widget before through the entries, left to right, to the one after.
    QWidget* previous = before_;
    for (const Entry& entry : entries_) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, entry.button);
        }
        previous = entry.button;
    }
    if (after_ != nullptr) {
        QWidget::setTabOrder(previous, after_);
    }
    for (const Entry& entry : entries_) {
        entry.button->show();
    }
}

void OverviewStrip::AddEntry(const QString& text, const QString& tip, int id) {
    auto* button = new EntryButton(text, this);
    button->setFlat(true);
    button->setCheckable(true);
    // Its role for a screen reader is one of a set of which one is chosen.
    button->setAutoExclusive(true);
    // Enter chooses the entry as Space does.
    button->setAutoDefault(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(tip);
    button->setAccessibleName(text);
    if (entryStyle_ != nullptr) {
        button->setStyle(entryStyle_);
    }
    group_->addButton(button, id);
    entries_.push_back({button, text});
}

void OverviewStrip::Clear() {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus) && before_ != nullptr) {
        before_->setFocus(Qt::OtherFocusReason);
    }
    for (const Entry& entry : entries_) {
        group_->removeButton(entry.button);
        delete entry.button;
    }
    entries_.clear();
}

std::vector<QPushButton*> OverviewStrip::Entries() const {
    std::vector<QPushButton*> buttons;
    for (const Entry& entry : entries_) {
        buttons.push_back(entry.button);
    }
    return buttons;
}

void OverviewStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayOutEntries();
}

void OverviewStrip::LayOutEntries() {
    if (entries_.empty()) {
        return;
    }
    const QFontMetrics metrics(font());
    const std::size_t count = entries_.size();
    std::vector<int> widths;
    for (const Entry& entry : entries_) {
        widths.push_back(WidthFor(*entry.button, metrics.size(Qt::TextShowMnemonic, entry.text)));
    }
    // What does not fit is shared out: entries narrower than an equal share keep their width,
    // the others share what is left alike.
    int room = width() - kGap * static_cast<int>(count + 1);
    if (std::accumulate(widths.begin(), widths.end(), 0) > room) {
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&widths](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
        for (std::size_t i = 0; i < count; ++i) {
            const int share = std::max(1, room / static_cast<int>(count - i));
            const std::size_t entry = order[i];
            widths[entry] = std::min(widths[entry], share);
            room -= widths[entry];
        }
    }
    const int top = std::max(0, (height() - kEntryHeight) / 2);
    int left = kGap;
    for (std::size_t i = 0; i < count; ++i) {
        QPushButton* button = entries_[i].button;
        // The widest text that the width leaves room for.
        const int chrome = WidthFor(*button, QSize(0, metrics.height()));
        button->setText(
            metrics.elidedText(entries_[i].text, Qt::ElideRight, widths[i] - chrome));
        button->setGeometry(left, top, widths[i], kEntryHeight);
        left += widths[i] + kGap;
    }
}

}  // namespace tarnwick
