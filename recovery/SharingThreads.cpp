#include "recovery/SharingThreads.h"

#include <algorithm>
#include <exception>

#include "base/ThreadStart.h"

namespace tarnwick {

// A call in hand, on the stack of the thread that waits for it.
struct SharingThreads::Call {
    const std::function<void()>* call = nullptr;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable ended;
};

SharingThreads::SharingThreads(unsigned threads) {
    StartThreads(threads_, std::max(threads, 1U), [this] { Work(); });
}

SharingThreads::~SharingThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void SharingThreads::Run(const std::function<void()>& call) {
    Call waiting;
    waiting.call = &call;
    std::unique_lock<std::mutex> lock(mutex_);
    calls_.push_back(&waiting);
    wanted_.notify_one();
    waiting.ended.wait(lock, [&] { return waiting.done; });
    if (waiting.error != nullptr) {
        std::rethrow_exception(waiting.error);
    }
}

void SharingThreads::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) {
            return;  // stopping, with nothing left to do
        }
        Call& call = *calls_.front();
        calls_.pop_front();
        lock.unlock();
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
