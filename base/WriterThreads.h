#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

// The threads of an ordered pipeline that write: they share the process's table of open files,
// so that what they open (a staged rewrite, a folder left to flush) may be used and closed on any
// other thread that shares it, whereas a reader keeps a table of its own (KeepOwnFileTable),
// where a file it opened could be used on no other thread. They run calls one at a time each:
// those a caller waits for (Run) and those it leaves to them (Post). The threads are started
// with the object, and end with it once every call given has ended.
class WriterThreads {
public:
    // Starts `threads` threads (at least 1); as many as the system gives, and std::system_error
    // where it gives none. Made on a thread that shares the process's table, as every thread it
    // starts then does: a thread shares the table of the thread that started it.
    explicit WriterThreads(unsigned threads);
    ~WriterThreads();
    WriterThreads(const WriterThreads&) = delete;
    WriterThreads& operator=(const WriterThreads&) = delete;

    // Runs `call` on one of the threads and waits for it to end; an exception it raised is
    // raised here. Callable from any number of threads at once.
    void Run(const std::function<void()>& call);

    // Leaves `call` to one of the threads and returns at once. It must not raise. Calls left
    // are begun in the order given, each once no call that someone waits for (Run) is waiting:
    // those come first, since a reader that waits holds up the item in turn.
    void Post(std::function<void()> call);

    // The threads started.
    std::size_t Count() const { return threads_.size(); }

private:
    struct Call;

    void Work();

    std::mutex mutex_;
    std::condition_variable wanted_;  // a call is waiting, or the object is going
    std::deque<Call*> waited_;        // calls of Run
    std::deque<Call*> posted_;        // calls of Post, owned here
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
