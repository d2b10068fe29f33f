#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/ThreadStart.h"

namespace tarnwick {

// Tasks done on a few threads of their own and their results handed out strictly in the order
// the tasks were given. The caller bounds how many are given and not taken: Give never waits.
// Whatever is done and never taken is destroyed by the time the object is, after every task in
// hand has ended.
template <class Item>
class OrderedWork {
public:
    using Task = std::function<Item()>;

    // `threads` is at least 1; where the system starts fewer, those do the tasks, and where it
    // starts none, std::system_error is raised. `bytes` tells how much memory a result holds,
    // for Held.
    OrderedWork(unsigned threads, std::function<std::size_t(const Item&)> bytes)
        : bytes_(std::move(bytes)) {
        StartThreads(threads_, threads, [this] { Work(); });
    }

    ~OrderedWork() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Adds a task after those given before.
    void Give(Task task) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slots_.emplace_back();
            queue_.emplace_back(given_++, std::move(task));
        }
        wanted_.notify_one();
    }

    // Tasks given and not taken.
    std::size_t Waiting() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return slots_.size();
    }

    // Bytes held by the results done and not taken.
    std::size_t Held() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

    // Waits for the result of the first task not taken yet (one must be given) and gives it. An
    // exception that the task raised is raised here.
    Item Take() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return slots_.front().item || slots_.front().error; });
        return TakeFront(lock);
    }

    // The same when that result is done already, without waiting; nothing when it is not, or
    // when nothing is given.
    std::optional<Item> TryTake() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (slots_.empty() || (!slots_.front().item && !slots_.front().error)) {
            return std::nullopt;
        }
        return TakeFront(lock);
    }

private:
    struct Slot {
        std::optional<Item> item;
        std::exception_ptr error;
        std::size_t bytes = 0;
    };

    Item TakeFront(std::unique_lock<std::mutex>& lock) {
        Slot slot = std::move(slots_.front());
        slots_.pop_front();
        ++taken_;
        held_ -= slot.bytes;
        lock.unlock();
        if (slot.error) {
            std::rethrow_exception(slot.error);
        }
        return std::move(*slot.item);
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wanted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            auto [index, task] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();

            std::optional<Item> item;
            std::exception_ptr error;
            std::size_t bytes = 0;
            try {
                item.emplace(task());
                bytes = bytes_(*item);
            } catch (...) {
                error = std::current_exception();
            }
            task = nullptr;

            lock.lock();
            Slot& slot = slots_[index - taken_];
            slot.item = std::move(item);
            slot.error = error;
            slot.bytes = bytes;
            held_ += bytes;
            if (index == taken_) {
                done_.notify_one();
            }
        }
    }

    const std::function<std::size_t(const Item&)> bytes_;
    mutable std::mutex mutex_;
    std::condition_variable wanted_;                  // workers wait here for a task
    std::condition_variable done_;                    // the result in turn is done
    std::deque<std::pair<std::size_t, Task>> queue_;  // given, not begun
    std::deque<Slot> slots_;                          // given, not taken, in order
    std::size_t given_ = 0;
    std::size_t taken_ = 0;
    std::size_t held_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
