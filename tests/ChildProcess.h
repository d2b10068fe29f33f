#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A program that a test runs as a child process: standard input empty, standard output and
// standard error collected.
class ChildProcess {
public:
    // Starts `program` with `arguments`. On Windows the command line is the program and the
    // arguments each in double quotes, as the tool's own programs split it. Throws
    // std::runtime_error when the process cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
#ifdef _WIN32
    // Starts the program that `commandLine` names with exactly that command-line text.
    explicit ChildProcess(const std::string& commandLine);
#endif
    // Kills the process if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Stops the process at once; harmless once it has ended.
    void Kill();
#ifndef _WIN32
    // Sends `signal` to the process; harmless once it has ended.
    void Signal(int signal);
#endif

    // Collects the output until the process ends or `limit` passes, then kills it. True when it
    // ended by itself within the limit.
    bool Wait(std::chrono::milliseconds limit);

    // What a test waits to see in the output collected so far.
    using Sign = std::function<bool(const std::string& out, const std::string& err)>;
    // Collects the output until `sign` holds for what has come, the process closes both its
    // outputs, or `limit` passes; the process goes on either way. True when `sign` held: the
    // process has reached the point where it writes that. A later Wait collects the rest.
    bool WaitFor(const Sign& sign, std::chrono::milliseconds limit);

    // After Wait: the exit status; -1 when the process was killed or a signal ended it, or when
    // its status could not be had.
    int ExitStatus() const {
        return exitStatus_;
    }
    // After Wait: the signal that ended the process, or 0 (always 0 on Windows).
    int TermSignal() const {
        return termSignal_;
    }
    const std::string& Out() const {
        return out_;
    }
    const std::string& Err() const {
        return err_;
    }

private:
    enum class Collected { Sign, Ended, TimedOut };
    // Reads both outputs until `sign` (when given) holds, both end, or `limit` passes.
    Collected Collect(const Sign* sign, std::chrono::milliseconds limit);

#ifdef _WIN32
    void Start(std::string commandLine);

    void* process_ = nullptr;  // the process's handle
    void* outPipe_ = nullptr;  // reading ends of its standard output and error
    void* errPipe_ = nullptr;
    bool killed_ = false;
#else
    pid_t pid_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
#endif
    bool reaped_ = false;
    int exitStatus_ = -1;
    int termSignal_ = 0;
    std::string out_;
    std::string err_;
};

// What a program that a test ran gave back.
struct ProgramRun {
    int status = -1;  // its exit status; -1 when it could not be started or did not end in time
    std::string out;  // everything it wrote to standard output, byte for byte
};

// Runs `program` with `arguments` as ChildProcess does and waits for it to end, at most five
// minutes; what it wrote to standard error is passed on to the test's.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

#ifdef _WIN32
// Runs the program that `commandLine` names with exactly that command-line text, as RunProgram
// does otherwise.
ProgramRun RunCommandLine(const std::string& commandLine);
#endif
