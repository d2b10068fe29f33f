// Writes the arguments that the program was started with, one a line, as the tool's programs
// take them from the command line: for the tests of the command-line splitting of a real process.
#include <cstdio>

#include "platform/CommandLine.h"

int main(int argc, char** argv) {
    for (const tarnwick::AnsiString& argument : tarnwick::CommandLineArguments(argc, argv)) {
        std::printf("[%s]\n", argument.c_str());
    }
    return 0;
}
