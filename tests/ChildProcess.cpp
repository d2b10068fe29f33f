/*
 * Starts a child process, collects its standard output and standard error through two pipes and
 * reports how it ended, with one implementation for Windows and one for POSIX systems. The
 * constructor opens the pipes and starts the child; Collect then moves what arrives into out_ and
 * err_ and closes a reading end when its pipe ends. WaitFor gives Collect a sign to look for and
 * leaves the child running, while Wait gives it none, kills a child that is late, and then records
 * the exit status and sets reaped_. RunToEnd wraps these steps into one call.
 */
#include "ChildProcess.h"

#include <iostream>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kRunLimit = std::chrono::minutes(5);
// How long the end of a killed process is waited for.
constexpr std::chrono::milliseconds kReapLimit = std::chrono::seconds(10);

// The callback lets either constructor share this code. ChildProcess cannot be copied, so start()
// must return a temporary that is built directly in `child`. A start that throws leaves status at
// -1 and the output empty, with the error's text on standard error.
template <typename Start>
ProgramRun RunToEnd(Start start) {
    ProgramRun run;
    try {
        ChildProcess child = start();
        const bool ended = child.Wait(kRunLimit);
        std::cerr << child.Err();
        // A run that reached the limit reports -1, but what it wrote until then is still returned.
        run.status = ended ? child.ExitStatus() : -1;
        run.out = child.Out();
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
    }
    return run;
}

}  // namespace

#ifdef _WIN32

#include <windows.h>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " \"" + argument + "\"";
    }
    Start(std::move(commandLine));
}

ChildProcess::ChildProcess(const std::string& commandLine) {
    Start(commandLine);
}

// Taken by value because CreateProcessA wants writable characters. A failure here throws out of
// the constructor, so the destructor will not run, and the pipe handles opened so far must be
// closed first.
void ChildProcess::Start(std::string commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    if (!::CreatePipe(&outPipe_, &outWrite, &inherit, 0)) {
        throw std::runtime_error("cannot make pipes");
    }
    if (!::CreatePipe(&errPipe_, &errWrite, &inherit, 0)) {
        ::CloseHandle(outPipe_);
        ::CloseHandle(outWrite);
        throw std::runtime_error("cannot make pipes");
    }
    // Only the writing ends go to the child; the reading ends stay here.
    ::SetHandleInformation(outPipe_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errPipe_, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows finds the program in the command line's first part.
    // Our copies of the writing ends are closed straight after: while one stayed open, its pipe
    // would not end when the child does, and Collect would run to its limit.
    const BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    if (!started) {
        ::CloseHandle(outPipe_);
        ::CloseHandle(errPipe_);
        throw std::runtime_error("cannot start " + commandLine);
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
}

ChildProcess::~ChildProcess() {
    // The kill comes before the Wait so that the child cannot go on writing. The limit still
    // matters, because another process that inherited a writing end can keep a pipe open after the
    // child is gone.
    if (!reaped_) {
        Kill();
        Wait(kReapLimit);
    }
    for (HANDLE handle : {outPipe_, errPipe_, process_}) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
}

void ChildProcess::Kill() {
    // TerminateProcess fails on a process that has already ended, so killed_ stays false then and
    // Wait reports the real exit status.
    if (!reaped_ && ::TerminateProcess(process_, 1)) {
        killed_ = true;
    }
}

ChildProcess::Collected ChildProcess::Collect(const Sign* sign, std::chrono::milliseconds limit) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    // A pipe ends when the child (and whatever inherited its end) has gone. Both are drained
    // while waiting, so that a child with much to say never blocks; anonymous pipes cannot be
    // waited on, so they are looked at in turn.
    HANDLE* pipes[2] = {&outPipe_, &errPipe_};
    std::string* sinks[2] = {&out_, &err_};
    while (outPipe_ != nullptr || errPipe_ != nullptr) {
        // Tested before reading, so a sign already present in output from an earlier call is found
        // at once.
        if (sign != nullptr && (*sign)(out_, err_)) {
            return Collected::Sign;
        }
        bool got = false;
        for (int i = 0; i < 2; ++i) {
            if (*pipes[i] == nullptr) {
                continue;
            }
            DWORD available = 0;
            // ReadFile on an empty pipe would block, holding up the other pipe and the deadline,
            // so a pipe is read only once bytes are known to be there. A failing peek is taken as
            // the pipe's end.
            if (!::PeekNamedPipe(*pipes[i], nullptr, 0, nullptr, &available, nullptr)) {
                ::CloseHandle(*pipes[i]);
                *pipes[i] = nullptr;
                continue;
            }
            if (available == 0) {
                continue;
            }
            char buffer[65536];
            DWORD read = 0;
            if (!::ReadFile(*pipes[i], buffer, sizeof buffer, &read, nullptr) || read == 0) {
                ::CloseHandle(*pipes[i]);
                *pipes[i] = nullptr;
                continue;
            }
            sinks[i]->append(buffer, read);
            got = true;
        }
        // A child that writes without a pause is held to the limit too.
        if (::GetTickCount64() > deadline) {
            return Collected::TimedOut;
        }
        if (!got) {
            ::Sleep(10);
        }
    }
    // The last bytes may have come in the same round that closed the pipes, after the test at the
    // loop's top.
    return sign != nullptr && (*sign)(out_, err_) ? Collected::Sign : Collected::Ended;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    bool inTime = Collect(nullptr, limit) != Collected::TimedOut;
    if (!inTime) {
        Kill();
    }
    // A child can close both pipes and still run: it gets what is left of the limit.
    const ULONGLONG now = ::GetTickCount64();
    // With a limit of 300 ms and pipes that close after 100, the process gets 200 ms more. The
    // comparison keeps the unsigned subtraction from wrapping round to a huge wait once the
    // deadline has passed.
    if (inTime &&
        ::WaitForSingleObject(process_, deadline > now ? static_cast<DWORD>(deadline - now) : 0) !=
            WAIT_OBJECT_0) {
        inTime = false;
        Kill();
    }
    DWORD status = 0;
    // TerminateProcess returns before the process is gone, hence this second wait. A killed
    // process would show the 1 that Kill passed, so its status is not taken and exitStatus_ stays
    // -1.
    if (::WaitForSingleObject(process_, static_cast<DWORD>(kReapLimit.count())) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process_, &status) && !killed_) {
        exitStatus_ = static_cast<int>(status);
    }
    reaped_ = true;
    return inTime;
}

ProgramRun RunCommandLine(const std::string& commandLine) {
    return RunToEnd([&] { return ChildProcess(commandLine); });
}

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of programs started by other children, which could
    // otherwise hold a pipe open. The copies that dup2 makes in the child do not carry the flag,
    // so its standard streams survive execv.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("cannot make pipes");
    }
    // Built before the fork, since allocating memory in the child of a process with several
    // threads could deadlock.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    // The child leaves through _exit, which skips the parent's exit handlers and buffered output.
    // A program that cannot be executed thus shows up as exit status 127, not as an exception.
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot fork");
    }
    outPipe_ = out[0];
    errPipe_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        Kill();
        Wait(kReapLimit);
    }
    for (const int fd : {outPipe_, errPipe_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ChildProcess::Kill() {
    Signal(SIGKILL);
}

void ChildProcess::Signal(int signal) {
    // Once reaped, the process number may belong to another process, so nothing is sent to it.
    if (!reaped_) {
        ::kill(pid_, signal);
    }
}

ChildProcess::Collected ChildProcess::Collect(const Sign* sign, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Both pipes are drained while waiting, so that a child with much to say never blocks.
    int* pipes[2] = {&outPipe_, &errPipe_};
    std::string* sinks[2] = {&out_, &err_};
    while (outPipe_ >= 0 || errPipe_ >= 0) {
        if (sign != nullptr && (*sign)(out_, err_)) {
            return Collected::Sign;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll skips a negative descriptor and sets its revents to 0, so a closed pipe needs no
        // special case. The time left is worked out anew each round, so interruptions do not
        // lengthen the wait, and a negative value never reaches poll, where it would mean no
        // limit.
        pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
        const int polled = left.count() <= 0 ? 0 : ::poll(fds, 2, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return Collected::TimedOut;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data has to reach the
            // read that returns 0 and closes the pipe.
            if (*pipes[i] < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(*pipes[i], buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(*pipes[i]);
                *pipes[i] = -1;
            }
        }
    }
    return sign != nullptr && (*sign)(out_, err_) ? Collected::Sign : Collected::Ended;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    // The pipes are drained before waitpid, because a child blocked on a full pipe would never
    // end.
    const bool inTime = Collect(nullptr, limit) != Collected::TimedOut;
    if (!inTime) {
        Kill();
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Any other failure (ECHILD: the child was reaped elsewhere) leaves no status to report.
    reaped_ = true;
    if (waited == pid_) {
        // After `exit 3` this gives status 3 and signal 0; after SIGKILL, status -1 and signal 9.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return inTime;
}

#endif

bool ChildProcess::WaitFor(const Sign& sign, std::chrono::milliseconds limit) {
    return Collect(&sign, limit) == Collected::Sign;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return RunToEnd([&] { return ChildProcess(program, arguments); });
}
