// Runs one command and reports its wall time and its peak resident memory, as the kernel counted
// them for that child alone.
//
//   tarnwick-bench-run [--stdin FILE] [--stdout FILE] -- COMMAND [ARGUMENT...]
//
// Prints "SECONDS PEAK_KIB EXIT_STATUS CPU_SECONDS" on one line: wall time, then the processor
// time (user and system) that the command itself took, which other load on the machine does not
// add to. Standard output of the command goes to
// /dev/null unless --stdout names a file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    const char* input = "/dev/null";
    const char* output = "/dev/null";
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; first += 2) {
        if (first + 1 >= argc) {
            break;
        }
        if (std::strcmp(argv[first], "--stdin") == 0) {
            input = argv[first + 1];
        } else if (std::strcmp(argv[first], "--stdout") == 0) {
            output = argv[first + 1];
        } else {
            break;
        }
    }
    if (first + 1 >= argc || std::strcmp(argv[first], "--") != 0) {
        std::fprintf(stderr,
                     "usage: tarnwick-bench-run [--stdin FILE] [--stdout FILE] -- COMMAND...\n");
        return 2;
    }

    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(input, O_RDONLY);
        const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) {
            std::perror("tarnwick-bench-run");
            ::_exit(127);
        }
        ::execvp(argv[first + 1], argv + first + 1);
        std::perror(argv[first + 1]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        std::perror("tarnwick-bench-run");
        return 1;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), cpu);
    return 0;
}
