#pragma once

#include <QFrame>
#include <QString>
#include <vector>

#include "app/RunOverview.h"

class QButtonGroup;
class QPushButton;
class QStyle;

namespace tarnwick {

// The overview of the last run under the log: an entry "All", then one entry for each kind of
// result that the run had ("37 archive not found"), in the kinds' order, left to right. Entries
// are flat push buttons that stay down when chosen, one at a time, as a set of radio buttons is
// for a screen reader; choosing one (a click, Space or Enter, an arrow key from the one beside
// it, or a screen reader's toggle) tells Chosen. Each entry's accessible name is its text and
// its tooltip (the description) says what choosing it shows. Tab stops at every entry: they sit
// in the tab order between the two widgets that SetTabNeighbours names. An empty strip shows
// nothing.
class OverviewStrip : public QFrame {
    Q_OBJECT

public:
    // What Chosen tells for "All": no kind's number.
    static constexpr int kAll = static_cast<int>(kOverviewKindCount);

    explicit OverviewStrip(QWidget* parent = nullptr);

    // The entries go after `before` and before `after` in the tab order.
    void SetTabNeighbours(QWidget* before, QWidget* after);
    // The style of the entries' buttons; the application's unless set.
    void SetEntryStyle(QStyle* style) { entryStyle_ = style; }

    // Shows the entries of `counts` (OverviewEntries) after "All", which is chosen; none at all
    // when no kind occurred. Chosen is not told.
    void ShowOverview(const OverviewCounts& counts, bool dryRun);
    // Removes every entry. An entry that had the focus gives it to the widget before them.
    void Clear();

    // The entries, "All" first; none while the strip is empty.
    std::vector<QPushButton*> Entries() const;

signals:
    // An entry was chosen: its kind's number, or kAll.
    void Chosen(int kind);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPushButton* button;
        QString text;  // what the entry says in full
    };

    // Adds an entry of `text`, told as `id` when chosen.
    void AddEntry(const QString& text, const QString& tip, int id);
    // Places the entries from the left; where they do not fit the strip's width, the longest
    // ones are cut short with an ellipsis, their whole text kept in their name and tooltip.
    void LayOutEntries();

    QButtonGroup* group_;
    std::vector<Entry> entries_;
    QWidget* before_ = nullptr;
    QWidget* after_ = nullptr;
    QStyle* entryStyle_ = nullptr;
    bool showing_ = false;  // entries are being made; their checking chooses nothing
};

}  // namespace tarnwick
