#include "base/WriterThreads.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "base/ThreadStart.h"

namespace tarnwick {

// A call in hand: on the stack of the thread that waits for it (Run), or owned by the queue
// (Post).
struct WriterThreads::Call {
    const std::function<void()>* call = nullptr;
    std::function<void()> posted;  // a call that nobody waits for
    std::exception_ptr error;
    bool done = false;
    std::condition_variable ended;
};

WriterThreads::WriterThreads(unsigned threads) {
    StartThreads(threads_, std::max(threads, 1U), [this] { Work(); });
}

WriterThreads::~WriterThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WriterThreads::Run(const std::function<void()>& call) {
    Call waiting;
    waiting.call = &call;
    std::unique_lock<std::mutex> lock(mutex_);
    waited_.push_back(&waiting);
    wanted_.notify_one();
    waiting.ended.wait(lock, [&] { return waiting.done; });
    if (waiting.error != nullptr) {
        std::rethrow_exception(waiting.error);
    }
}

void WriterThreads::Post(std::function<void()> call) {
    auto posted = std::make_unique<Call>();
    posted->posted = std::move(call);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(posted.get());
        posted.release();
    }
    wanted_.notify_one();
}

void WriterThreads::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stopping_ || !waited_.empty() || !posted_.empty(); });
        if (waited_.empty() && posted_.empty()) {
            return;  // stopping, with nothing left to do
        }
        std::deque<Call*>& from = waited_.empty() ? posted_ : waited_;
        Call& call = *from.front();
        from.pop_front();
        lock.unlock();
        if (call.call == nullptr) {
            const std::unique_ptr<Call> owned(&call);
            owned->posted();
            lock.lock();
            continue;
        }
        std::exception_ptr error;
        try {
            (*call.call)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        call.error = error;
        call.done = true;
        // Under the lock: the caller may destroy the call the moment it sees it done.
        call.ended.notify_one();
    }
}

}  // namespace tarnwick
