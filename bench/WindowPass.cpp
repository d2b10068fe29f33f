// One recovery pass in the window, offscreen, through a click on Recover: the window program's
// Button1Click with its log, as a user starts it. Prints the seconds from the click until the
// log has shown the pass, so that starting Qt is not counted. On standard error it tells how
// long the GUI thread went at most without handling events during the pass, and how long the
// first lines took to reach the log.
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
#include "app/qt/TApplication.h"
#include "app/qt/TForm1.h"
#include "platform/FileSystem.h"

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
    return failed ? 1 : 0;
}
