// A plain write-fsync-rename loop: each file named on standard input (one path a line) is
// rewritten with its own content through a temporary file beside it, flushed and renamed over
// it. It is what a rewrite costs at the least, to hold the repair pass's rewrites against.
//
//   tarnwick-bench-write-loop [--threads N] < LIST      (N: 1 by default)
//
// With N threads, the list is read first and its files then taken one after the other by
// whichever thread is free: the least that N jobs of a repair need. Prints the number of files
// rewritten.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Rewrites `path` with its own content; false, with the cause printed, where that fails.
bool Rewrite(const std::string& path, std::string& content) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::perror(path.c_str());
        return false;
    }
    content.clear();
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(in);

    const std::string temporary = path + ".new";
    const int out = ::open(temporary.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0 ||
        ::write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::fsync(out) != 0 || ::close(out) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    if (argc == 3 && std::string_view(argv[1]) == "--threads") {
        threads = std::atoi(argv[2]);
    } else if (argc != 1) {
        threads = 0;
    }
    if (threads < 1) {
        std::fprintf(stderr, "usage: tarnwick-bench-write-loop [--threads N] < LIST\n");
        return 2;
    }
    std::vector<std::string> paths;
    for (std::string path; std::getline(std::cin, path);) {
        paths.push_back(std::move(path));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<long> rewritten{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::string content;
        for (std::size_t i = next++; i < paths.size() && !failed; i = next++) {
            if (!Rewrite(paths[i], content)) {
                failed = true;
                return;
            }
            ++rewritten;
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failed) {
        return 1;
    }
    std::printf("%ld files rewritten\n", rewritten.load());
    return 0;
}
