// One recovery pass in the window, offscreen, through a click on Recover: the window program's
// Button1Click with its log, as a user starts it. Prints the seconds from the click until the
// log has shown the pass, so that starting Qt is not counted. On standard error it tells how
// long the GUI thread went at most without handling events during the pass, and how long the
// first lines took to reach the log.
// Then it changes the filter through the overview under the log: the entry of the kind with the
// most folders, then All, then the kind with the fewest, each timed from the click until the log
// box has repainted, and prints the longest of the three in milliseconds on a second line
// (0 when the pass had no kinds to choose).
//
//   tarnwick-bench-window ROOT
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/qt/LogView.h"
#include "app/qt/OverviewStrip.h"
#include "app/qt/TApplication.h"
#include "app/qt/TForm1.h"
#include "platform/FileSystem.h"

namespace {

// Notes that a widget has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The count that an overview entry's text begins with ("37 archive not found").
int CountOf(const QPushButton* entry) {
    return entry->accessibleName().section(QLatin1Char(' '), 0, 0).toInt();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-bench-window ROOT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    char name[] = "tarnwick-bench-window";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {name, nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);

    using namespace tarnwick;
    TApplication application;
    bool failed = false;
    // A message box would wait for a click that never comes.
    application.SetExceptionDisplay([&](const QString& text) {
        std::fprintf(stderr, "tarnwick-bench-window: %s\n", text.toLocal8Bit().constData());
        failed = true;
    });
    const auto form =
        application.CreateForm<TForm1>(std::vector<AnsiString>{argv[1]}, ExecutablePath());
    form->show();
    QApplication::processEvents();
    QPushButton* recover = form->findChild<QPushButton*>(QStringLiteral("Button1"));
    if (recover == nullptr) {
        std::fprintf(stderr, "tarnwick-bench-window: the window has no Button1\n");
        return 1;
    }

    auto* log = form->findChild<LogView*>(QStringLiteral("Memo1"));
    const int greeting = log->LineCount();

    // A timer every 10 ms measures the gaps between the GUI thread's turns at its events; one
    // that fired at every turn would keep a processor busy beside the pass.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longestGap{};
    Clock::duration firstLines{};
    QTimer beat;
    beat.setInterval(10);
    beat.setTimerType(Qt::PreciseTimer);
    const auto start = Clock::now();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        if (firstLines == Clock::duration{} && log->LineCount() > greeting) {
            firstLines = now - start;
        }
    });
    beat.start();
    recover->click();
    while (form->PassRunning()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The log lays its last lines out when the events that the end left are handled.
    QApplication::processEvents();
    const std::chrono::duration<double> seconds = Clock::now() - start;
    std::printf("%.6f\n", seconds.count());
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::fprintf(stderr, "longest GUI gap %lld ms (10 ms timer), first lines after %lld ms\n",
                 static_cast<long long>(duration_cast<milliseconds>(longestGap).count()),
                 static_cast<long long>(duration_cast<milliseconds>(firstLines).count()));
    beat.stop();

    // The filter, as a click on the overview's entries changes it.
    std::vector<QPushButton*> entries =
        form->findChild<OverviewStrip*>(QStringLiteral("Overview"))->Entries();
    std::chrono::duration<double, std::milli> longestFilter{};
    if (entries.size() > 1) {
        QPushButton* all = entries.front();
        entries.erase(entries.begin());
        const auto [fewest, most] = std::minmax_element(
            entries.begin(), entries.end(),
            [](const QPushButton* a, const QPushButton* b) { return CountOf(a) < CountOf(b); });
        PaintWatch watch;
        log->viewport()->installEventFilter(&watch);
        for (QPushButton* entry : {*most, all, *fewest}) {
            watch.painted = false;
            const auto chosen = Clock::now();
            entry->click();
            while (!watch.painted) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            const std::chrono::duration<double, std::milli> took = Clock::now() - chosen;
            longestFilter = std::max(longestFilter, took);
            std::fprintf(stderr, "filter \"%s\": %d lines shown, repainted after %.1f ms\n",
                         entry->accessibleName().toUtf8().constData(), log->LineCount(),
                         took.count());
        }
    }
    std::printf("%.3f\n", longestFilter.count());
    return failed ? 1 : 0;
}
