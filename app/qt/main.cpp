#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/LaunchOptions.h"
#include "app/qt/TApplication.h"
#include "app/qt/TForm1.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"

int main(int argc, char* argv[]) {
    using namespace tarnwick;

    // The options are answered before Qt starts, so that --help needs no display.
    const LaunchOptions options = ReadLaunchOptions(CommandLineArguments(argc, argv));
    switch (options.action) {
        case LaunchOptions::Action::ShowHelp:
            std::fputs(LaunchHelpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case LaunchOptions::Action::ShowVersion:
            std::fputs(LaunchVersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case LaunchOptions::Action::UsageError:
            std::fputs(LaunchUsageErrorText(options.problem).c_str(), stderr);
            return 2;
        case LaunchOptions::Action::OpenWindow:
            break;
    }

    // Qt is handed the program's name alone: the command line is the tool's (root path, file
    // mask), and no toolkit option may take an argument's place.
    char programName[] = "tarnwick";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);

    TApplication application;
    try {
        const auto Form1 = application.CreateForm<TForm1>(options.arguments, ExecutablePath());
        Form1->show();
        application.Run();
    } catch (...) {
        application.ShowException(std::current_exception());
    }
    return 0;
}
