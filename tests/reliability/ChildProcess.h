#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program run as a child process, its standard output and error collected.
class ChildProcess {
public:
    // Starts `program` with `arguments`; standard input is /dev/null. Throws std::runtime_error
    // when the process cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills the process if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `signal` to the process; harmless once it has ended.
    void Signal(int signal);

    // Waits until the process ends or `limit` passes; then kills it. True when it ended by
    // itself within the limit.
    bool Wait(std::chrono::milliseconds limit);

    // After Wait: the exit status, or -1 when a signal ended the process.
    int ExitStatus() const { return exitStatus_; }
    // After Wait: the signal that ended the process, or 0.
    int TermSignal() const { return termSignal_; }
    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    pid_t pid_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    bool reaped_ = false;
    int exitStatus_ = -1;
    int termSignal_ = 0;
    std::string out_;
    std::string err_;
};
