// One recovery pass in the window, offscreen, through a click on Recover: the window program's
// Button1Click with its log, as a user starts it. Prints the seconds from the click until the
// log has shown the pass, so that starting Qt is not counted.
//
//   tarnwick-bench-window ROOT
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <vector>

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

    const auto start = std::chrono::steady_clock::now();
    recover->click();
    // The log lays its lines out when the events that the click left are handled.
    QApplication::processEvents();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", seconds.count());
    return failed ? 1 : 0;
}
