/*
 * Runs a program through fork and execv and gathers what it writes through two pipes. The
 * constructor starts it and keeps the read ends; Wait drains them to end of file, reaps the
 * process and records how it ended. Reaping sets reaped_, after which Signal and the destructor
 * send nothing.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    // Built before the fork, so the child need not allocate; the pointers borrow the caller's
    // strings.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // dup2 clears close-on-exec on its copies, so 0, 1 and 2 survive execv while the original
        // pipe ends close.
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outPipe_ = out[0];
    errPipe_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        Signal(SIGKILL);
        Wait(std::chrono::milliseconds(10000));
    }
    // Wait leaves a pipe open when it hits its limit before that pipe's end of file.
    for (const int fd : {outPipe_, errPipe_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ChildProcess::Signal(int signal) {
    // Once reaped, the pid may belong to another process.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, signal);
    }
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool inTime = true;
    // Both pipes are drained while waiting, so that a child with much to say never blocks.
    while (outPipe_ >= 0 || errPipe_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions: 0.6 ms left becomes 0 and ends the wait.
        if (left.count() <= 0) {
            inTime = false;
            ::kill(pid_, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
            continue;
        }
        int* pipes[2] = {&outPipe_, &errPipe_};
        std::string* sinks[2] = {&out_, &err_};
        for (int i = 0; i < 2; ++i) {
            // poll gives a negative descriptor revents 0; a hang-up sets revents too, leading to
            // the read that finds end of file.
            if (*pipes[i] < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(*pipes[i], buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(*pipes[i]);
                *pipes[i] = -1;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    reaped_ = true;
    // A failed execv shows here as 127.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return inTime;
}
