#include <exception>

#include "app/MainForm.h"
#include "app/win32/TApplication.h"
#include "app/win32/TForm1.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"

int main(int argc, char* argv[]) {
    using namespace tarnwick;

    TApplication application;
    try {
        application.SetTitle(ApplicationTitle);
        const auto Form1 =
            application.CreateForm<TForm1>(CommandLineArguments(argc, argv), ExecutablePath());
        application.Run();
    } catch (...) {
        // An exception outside the Exception family is shown as a box without text.
        application.ShowException(std::current_exception());
    }
    return 0;
}
