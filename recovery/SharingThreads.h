#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

// Threads that share the process's table of open files, on which a thread that keeps a table of
// its own (KeepOwnFileTable) runs the calls that leave files open for other threads, or close
// such files: a file opened on its own table could be used on no other thread. The threads are
// started with the object, and end with it once the calls in hand have ended.
class SharingThreads {
public:
    // Starts `threads` threads (at least 1), each running one call at a time; as many as the
    // system gives, and std::system_error where it gives none. Made on a thread
    // that shares the process's table, as every thread it starts then does: a thread shares the
    // table of the thread that started it.
    explicit SharingThreads(unsigned threads);
    ~SharingThreads();
    SharingThreads(const SharingThreads&) = delete;
    SharingThreads& operator=(const SharingThreads&) = delete;

    // Runs `call` on one of the threads and waits for it to end; an exception it raised is
    // raised here. Callable from any number of threads at once.
    void Run(const std::function<void()>& call);

private:
    struct Call;

    void Work();

    std::mutex mutex_;
    std::condition_variable wanted_;  // a call is waiting, or the object is going
    std::deque<Call*> calls_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
