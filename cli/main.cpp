#include <iostream>
#include <vector>

#include "cli/CommandLineTool.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    tarnwick::PrepareConsoleOutput();
    // Split as the window splits its command line, so that both programs read a root path
    // alike (on Windows from the process's command-line text).
    const std::vector<tarnwick::AnsiString> arguments = tarnwick::CommandLineArguments(argc, argv);
    const int status = tarnwick::RunCommandLineTool(arguments, std::cout, std::cerr);
    std::cout.flush();
    // A pass stopped because its output was closed has said so in its status already.
    return std::cout || status == 128 + 13 ? status : tarnwick::kExitPassFailed;
}
