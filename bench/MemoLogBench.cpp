// How the window's log copes with a large recovery pass: how long it takes to show 20,000 lines
// added one by one, and the same inside one batch as Button1Click adds them; and what a screen
// reader's questions cost on a log of 100,000 lines (a line at an offset, a range of text, a
// word) beside building the whole text once, with the memory that answering them adds; and what
// showing the lines of one kind alone, and then every line again, costs on such a log. Run by
// hand:
//   QT_QPA_PLATFORM=offscreen build/dev/bench/tarnwick_memo_log_bench
#include <malloc.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QtTest>
#include <cstdint>
#include <optional>
#include <string>

#include "app/RunOverview.h"
#include "app/qt/LogView.h"
#include "app/qt/MemoLog.h"

namespace tarnwick {

namespace {

constexpr int kReaderLines = 100000;

// The bytes the heap holds now.
std::size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A log of `lines` lines as a pass writes them, two a folder; one folder in four has no archive,
// the others no desktop entry file.
void FillLikeAPass(LogView& view, int lines) {
    for (int i = 0; i < lines / 2; ++i) {
        const auto kind = static_cast<std::uint8_t>(i % 4 == 0 ? OverviewKind::NoArchive
                                                               : OverviewKind::NoDesktopEntry);
        view.AddLine("Processing \"Game " + std::to_string(i) + "\"...", kind);
        view.AddLine("  desktop entry not found: \"Game " + std::to_string(i) + "/Game " +
                         std::to_string(i) + ".desktop\"",
                     kind);
    }
}

}  // namespace

class MemoLogBench : public QObject {
    Q_OBJECT

private slots:
    void addLinesOneByOne() { Run(false); }
    void addLinesInOneBatch() { Run(true); }

    // The first question of a reader indexes the lines' offsets; the heap it adds, per line.
    void readerFirstQuestionAt100000Lines() {
        LogView view;
        FillLikeAPass(view, kReaderLines);
        QAccessibleTextInterface* text = Reader(view);
        const std::size_t before = HeapBytes();
        int count = 0;
        QBENCHMARK_ONCE {
            count = text->characterCount();
        }
        const std::size_t added = HeapBytes() - before;
        QCOMPARE(count, static_cast<int>(view.toPlainText().size()));
        qInfo("index of %d lines: %zu bytes, %.1f a line, beside %lld characters of text",
              kReaderLines, added, static_cast<double>(added) / kReaderLines,
              static_cast<long long>(count));
    }
    void readerLineAtOffsetAt100000Lines() {
        LogView view;
        FillLikeAPass(view, kReaderLines);
        QAccessibleTextInterface* text = Reader(view);
        const int middle = text->characterCount() / 2;
        int start = -1;
        int end = -1;
        QString line;
        QBENCHMARK {
            line = text->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
        }
        QVERIFY(!line.isEmpty() && start <= middle && middle < end);
    }
    void readerWordAtOffsetAt100000Lines() {
        LogView view;
        FillLikeAPass(view, kReaderLines);
        QAccessibleTextInterface* text = Reader(view);
        const int middle = text->characterCount() / 2;
        int start = -1;
        int end = -1;
        QBENCHMARK {
            text->textAtOffset(middle, QAccessible::WordBoundary, &start, &end);
        }
        QVERIFY(start <= middle && middle < end);
    }
    // A screen of text, about 40 lines, from the middle of the log.
    void readerTextRangeAt100000Lines() {
        LogView view;
        FillLikeAPass(view, kReaderLines);
        QAccessibleTextInterface* text = Reader(view);
        const int middle = text->characterCount() / 2;
        QString range;
        QBENCHMARK {
            range = text->text(middle, middle + 2000);
        }
        QCOMPARE(range.size(), 2000);
    }
    // The lines of the kind of one folder in four alone, then every line again, in a box on
    // screen; the heap that the filter holds, per line shown.
    void filterAt100000Lines() {
        LogView view;
        view.resize(912, 406);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        FillLikeAPass(view, kReaderLines);
        QCoreApplication::processEvents();
        std::size_t added = 0;
        QBENCHMARK {
            const std::size_t before = HeapBytes();
            view.ShowOnly(LinesOfKind(view.Kinds(), OverviewKind::NoArchive));
            view.repaint();
            added = HeapBytes() - before;
            view.ShowAll();
            view.repaint();
        }
        QCOMPARE(view.LineCount(), kReaderLines);
        qInfo("filter of %d lines shown: %zu bytes, %.1f a line", kReaderLines / 4, added,
              static_cast<double>(added) / (kReaderLines / 4));
    }
    // What each question would cost if it built the whole text.
    void wholeTextAt100000Lines() {
        LogView view;
        FillLikeAPass(view, kReaderLines);
        QString whole;
        QBENCHMARK {
            whole = view.toPlainText();
        }
        QVERIFY(whole.size() > kReaderLines);
    }

private:
    static QAccessibleTextInterface* Reader(LogView& view) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        return accessible != nullptr ? accessible->textInterface() : nullptr;
    }

    static void Run(bool batched) {
        LogView memo;
        memo.resize(912, 406);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        MemoLog log(&memo);
        QBENCHMARK_ONCE {
            std::optional<MemoLog::Batch> batch;
            if (batched) {
                batch.emplace(log);
            }
            for (int i = 0; i < 10000; ++i) {
                log.Add("Processing \"Game " + std::to_string(i) + "\"...");
                log.Add("  desktop entry not found: \"Game " + std::to_string(i) + "/Game " +
                        std::to_string(i) + ".desktop\"");
            }
        }
        QCOMPARE(memo.LineCount(), 20000);
    }
};

}  // namespace tarnwick

QTEST_MAIN(tarnwick::MemoLogBench)
#include "MemoLogBench.moc"
