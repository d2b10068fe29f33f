// A plain write-fsync-rename loop: each file named on standard input (one path a line) is
// rewritten with its own content through a temporary file beside it, flushed and renamed over
// it. It is what a rewrite costs at the least, to hold the repair pass's rewrites against.
//
//   tarnwick-bench-write-loop < LIST
//
// Prints the number of files rewritten.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    std::string path;
    std::string content;
    long rewritten = 0;
    char buffer[65536];
    while (std::getline(std::cin, path)) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            std::perror(path.c_str());
            return 1;
        }
        content.clear();
        ssize_t got;
        while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(in);

        const std::string temporary = path + ".new";
        const int out = ::open(temporary.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (out < 0 ||
            ::write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
            ::fsync(out) != 0 || ::close(out) != 0 ||
            ::rename(temporary.c_str(), path.c_str()) != 0) {
            std::perror(temporary.c_str());
            return 1;
        }
        ++rewritten;
    }
    std::printf("%ld files rewritten\n", rewritten);
    return 0;
}
