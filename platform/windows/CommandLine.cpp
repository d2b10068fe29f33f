#include "platform/CommandLine.h"

#include <windows.h>

namespace tarnwick {

std::vector<AnsiString> CommandLineArguments(int /*argc*/, const char* const /*argv*/[]) {
    // The runtime's own splitting of argv follows other rules (a backslash before a quote
    // escapes it); the tool splits the process's command-line text itself.
    const char* const commandLine = ::GetCommandLineA();
    return SplitCommandLine(commandLine != nullptr ? AnsiString(commandLine) : AnsiString());
}

}  // namespace tarnwick
