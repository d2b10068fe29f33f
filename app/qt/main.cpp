#include <QApplication>
#include <exception>

#include "app/qt/TApplication.h"
#include "app/qt/TForm1.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"

int main(int argc, char* argv[]) {
    using namespace tarnwick;

    // Qt is handed the program's name alone: the command line is the tool's (root path, file
    // mask), and no toolkit option may take an argument's place.
    char programName[] = "tarnwick";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);

    TApplication application;
    try {
        const auto Form1 =
            application.CreateForm<TForm1>(CommandLineArguments(argc, argv), ExecutablePath());
        Form1->show();
        application.Run();
    } catch (...) {
        application.ShowException(std::current_exception());
    }
    return 0;
}
