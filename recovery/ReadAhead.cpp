#include "recovery/ReadAhead.h"

#include <utility>

#include "base/ThreadStart.h"
#include "platform/ThreadFileTable.h"

namespace tarnwick {

namespace {

// The bytes of text that a prepared folder holds, the larger part of its memory.
std::size_t TextBytes(const PreparedFolder& prepared) {
    const FolderOutcome& outcome = prepared.outcome;
    const std::size_t file = prepared.file ? prepared.file->HeldBytes() : 0;
    return outcome.contentBefore.size() + outcome.contentAfter.size() + outcome.execBefore.size() +
           outcome.execAfter.size() + file;
}

}  // namespace

ReadAhead::ReadAhead(std::size_t count, unsigned threads, std::size_t window,
                     std::size_t byteBudget, Prepare prepare, Stage stage)
    : count_(count),
      byteBudget_(byteBudget),
      prepare_(std::move(prepare)),
      stage_(std::move(stage)),
      workers_(threads),
      sharing_(threads),
      slots_(window) {
    // Given fewer threads than asked for, the pass goes on with those; given none, without
    // reading ahead.
    StartThreads(threads_, threads, [this] { Work(); });
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        workers_ = static_cast<unsigned>(threads_.size());
    }
    allStarted_.notify_all();
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    allStarted_.notify_all();
    workWanted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool ReadAhead::HasWork() const {
    return !paused_ && next_ < count_ && next_ < taken_ + slots_.size() &&
           (held_ < byteBudget_ || next_ == taken_);
}

std::optional<PreparedFolder> ReadAhead::PrepareItem(std::size_t index, bool ownTable,
                                                     std::exception_ptr& error) {
    std::optional<PreparedFolder> item;
    try {
        item = prepare_(index);
        if (item->file) {
            if (ownTable) {
                sharing_.Run([&] { stage_(*item); });
            } else {
                stage_(*item);
            }
        }
    } catch (...) {
        error = std::current_exception();
        Destroy(item, ownTable);
    }
    return item;
}

void ReadAhead::Destroy(std::optional<PreparedFolder>& item, bool ownTable) {
    // Only a rewrite holds files open, once staged, or after staging failed half way.
    if (ownTable && item && item->file) {
        sharing_.Run([&] { item.reset(); });
    }
    item.reset();
}

void ReadAhead::Work() {
    // A pass over many folders opens and closes several files a folder on every thread: sharing
    // the process's table, each of those waits for the others' on its lock.
    const bool ownTable = KeepOwnFileTable();
    std::unique_lock<std::mutex> lock(mutex_);
    // No item is begun before every worker has its table: one that took its copy of the
    // process's while a sharing thread staged an item would keep that staging's files open, the
    // staged file's blocks held after a discard, until the pass ends.
    if (++started_ == workers_) {
        allStarted_.notify_all();
    }
    allStarted_.wait(lock, [this] { return started_ == workers_ || stopping_; });
    for (;;) {
        ++idle_;
        while (!stopping_ && !HasWork()) {
            workWanted_.wait(lock);
            // However it was woken, a worker counts as one of those woken.
            if (waking_ > 0) {
                --waking_;
            }
        }
        --idle_;
        if (stopping_) {
            return;
        }
        const std::size_t index = next_++;
        const unsigned generation = generation_;
        ++busy_;
        // Idle workers are woken one by one, each by the one before it while there is more to
        // begin, so that the consumer, which every folder waits for in turn, wakes one at most.
        // A worker woken and not yet running is not woken again: `waking_` counts those. Should
        // it count too many, fewer workers run, and the consumer still wakes one.
        const bool more = idle_ > waking_ && HasWork();
        if (more) {
            ++waking_;
        }
        lock.unlock();
        if (more) {
            workWanted_.notify_one();
        }

        std::exception_ptr error;
        std::optional<PreparedFolder> item = PrepareItem(index, ownTable, error);

        lock.lock();
        if (generation == generation_ && !stopping_) {
            Slot& slot = SlotOf(index);
            slot.bytes = item ? TextBytes(*item) : 0;
            held_ += slot.bytes;
            slot.item = std::move(item);
            slot.error = error;
        } else {
            // Work that was dropped meanwhile is undone before the worker counts as idle, so that
            // DropAhead and the destructor find nothing of it left.
            lock.unlock();
            Destroy(item, ownTable);
            lock.lock();
        }
        --busy_;
        // Only the item the consumer waits for, and the last busy worker for DropAhead, are
        // worth a wake-up: the others would find nothing new.
        if (index == taken_ || (paused_ && busy_ == 0)) {
            changed_.notify_one();
        }
    }
}

std::vector<PreparedFolder> ReadAhead::TakeRun(std::size_t most,
                                               bool (*endsRun)(const PreparedFolder&)) {
    std::vector<PreparedFolder> run;
    std::unique_lock<std::mutex> lock(mutex_);
    if (paused_) {
        paused_ = false;
        workWanted_.notify_all();
    }
    Slot& first = SlotOf(taken_);
    changed_.wait(lock, [&] { return first.item.has_value() || first.error != nullptr; });
    std::size_t released = 0;
    for (std::size_t at = taken_; run.size() < most && at < count_; ++at) {
        Slot& slot = SlotOf(at);
        if (slot.error != nullptr && run.empty()) {
            const std::exception_ptr error = std::exchange(slot.error, nullptr);
            released += std::exchange(slot.bytes, 0);
            held_ -= released;
            Advance(lock, 1, released);
            std::rethrow_exception(error);
        }
        if (!slot.item || (!run.empty() && endsRun(run.back()))) {
            break;
        }
        run.push_back(std::move(*slot.item));
        slot.item.reset();
        released += std::exchange(slot.bytes, 0);
    }
    held_ -= released;
    Advance(lock, run.size(), released);
    return run;
}

void ReadAhead::Advance(std::unique_lock<std::mutex>& lock, std::size_t taken,
                        std::size_t released) {
    taken_ += taken;
    // Idle workers are woken once half the window is free rather than for every item taken:
    // each then prepares a run of items before it waits again. One is woken here, and it wakes
    // the others. Where the budget of bytes held them back, they are woken as soon as the item
    // in turn is theirs to begin.
    const bool wake = idle_ > 0 && next_ < count_ &&
                      (taken_ + slots_.size() - next_ >= slots_.size() / 2 || next_ == taken_ ||
                       (held_ < byteBudget_ && held_ + released >= byteBudget_));
    if (wake && waking_ < idle_) {
        ++waking_;
    }
    lock.unlock();
    if (wake) {
        workWanted_.notify_one();
    }
}

void ReadAhead::DropAhead(std::size_t next) {
    std::unique_lock<std::mutex> lock(mutex_);
    paused_ = true;
    ++generation_;
    changed_.wait(lock, [this] { return busy_ == 0; });
    for (Slot& slot : slots_) {
        slot = Slot{};
    }
    held_ = 0;
    taken_ = next_ = next;
}

}  // namespace tarnwick
