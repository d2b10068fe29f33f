#pragma once

#include <string>
#include <vector>

// What a program that a test started gave back.
struct ProgramRun {
    int status = -1;  // its exit status; -1 when it could not be started or did not end in time
    std::string out;  // everything it wrote to standard output, byte for byte
};

// Starts `program` with `arguments`, standard input empty and standard error shared with the
// test, and waits for it to end, at most a minute; a program still running then is stopped and
// counts as failed. On Windows the command line is the program and the arguments each in double
// quotes, as the tool's own programs split it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

#ifdef _WIN32
// Starts the program that `commandLine` names with exactly that command-line text, as
// RunProgram does otherwise.
ProgramRun RunCommandLine(const std::string& commandLine);
#endif
