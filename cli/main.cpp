#include <iostream>
#include <vector>

#include "cli/CommandLineTool.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<tarnwick::AnsiString> arguments(argv + 1, argv + argc);
    const int status = tarnwick::RunCommandLineTool(arguments, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : tarnwick::kExitPassFailed;
}
