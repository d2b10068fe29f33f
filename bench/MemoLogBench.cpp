// How long the window's log takes to show the lines of a large recovery pass: 20,000 lines
// added one by one, and the same inside one batch as Button1Click adds them. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/dev/bench/tarnwick_memo_log_bench
#include <QtTest>
#include <optional>
#include <string>

#include "app/qt/LogView.h"
#include "app/qt/MemoLog.h"

namespace tarnwick {

class MemoLogBench : public QObject {
    Q_OBJECT

private slots:
    void addLinesOneByOne() { Run(false); }
    void addLinesInOneBatch() { Run(true); }

private:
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
