#include "platform/CommandLine.h"

namespace tarnwick {

std::vector<AnsiString> CommandLineArguments(int argc, const char* const argv[]) {
    std::vector<AnsiString> arguments;
    for (int i = 1; i < argc; ++i) {
        // An empty argument is the empty quoted pair of a Windows command line: it counts as
        // nothing, and the arguments after it move up.
        if (argv[i] != nullptr && argv[i][0] != '\0') {
            arguments.emplace_back(argv[i]);
        }
    }
    return arguments;
}

void PrepareConsoleOutput() {}

}  // namespace tarnwick
