#include "ChildProcess.h"

#ifdef _WIN32

#include <windows.h>

namespace {

constexpr DWORD kWaitLimit = 60000;  // milliseconds

}  // namespace

ProgramRun RunCommandLine(const std::string& commandLine) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return run;
    }
    // Only the writing end goes to the child; the reading end stays here.
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string text = commandLine;
    const BOOL started = ::CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    if (!started) {
        ::CloseHandle(readEnd);
        return run;
    }

    // The pipe ends when the child (and whatever inherited its end) has gone; a child that
    // hangs is stopped after the time limit, which ends the pipe as well.
    const ULONGLONG deadline = ::GetTickCount64() + kWaitLimit;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
            break;
        }
        if (available == 0) {
            if (::GetTickCount64() > deadline) {
                ::TerminateProcess(process.hProcess, 1);
                break;
            }
            ::Sleep(10);
            continue;
        }
        DWORD got = 0;
        if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            break;
        }
        run.out.append(buffer, got);
    }
    ::CloseHandle(readEnd);

    DWORD status = 0;
    if (::WaitForSingleObject(process.hProcess, kWaitLimit) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process.hProcess, &status)) {
        run.status = static_cast<int>(status);
    } else {
        ::TerminateProcess(process.hProcess, 1);
        run.status = -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " \"" + argument + "\"";
    }
    return RunCommandLine(commandLine);
}

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool stopped = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const int polled =
            left.count() <= 0 ? 0 : ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            ::kill(child, SIGKILL);
            stopped = true;
            break;
        }
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);

    int status = 0;
    if (::waitpid(child, &status, 0) == child && !stopped && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

#endif
