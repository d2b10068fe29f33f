#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/ThreadStart.h"
#include "base/WriterThreads.h"
#include "platform/FolderFlushes.h"

namespace tarnwick {

// How far an ordered pipeline reads ahead.
struct PipelineShape {
    std::size_t count = 0;       // items 0, 1, ..., count - 1
    unsigned readers = 1;        // threads that read, at least 1
    std::size_t window = 1;      // items begun and not taken, at most; at least 1
    std::size_t byteBudget = 0;  // bytes that items prepared and not taken hold, see below
};

// Reads the items 0, 1, 2, ... of a list on reader threads of its own, at most `window` items
// ahead of the one taken last, stages what is to be written on its writer threads, and hands the
// items out strictly in their order. The writers flush the folders of the changes made too
// (Flushes): readers open and close files, and nothing else. While the items prepared and not taken
// hold `byteBudget` bytes or more, no item but the next one in order is begun, so that items far
// larger than usual do not fill the window. Whatever is prepared and never taken is destroyed (for
// a staged write: discarded) by the time the object is.
//
// `Steps` is what the pipeline's user does with an item:
//   using Item = ...;                    movable
//   void ReaderStarts();                 on each reader as it starts (KeepOwnFileTable); no item
//                                        is begun before every reader has run it
//   Item Read(std::size_t index);        on a reader: every file it opens is closed again
//   bool ToStage(const Item&) const;     whether Stage is to follow
//   void Stage(Item&);                   on a writer thread; what it opens may stay in the item
//   bool HoldsFiles(const Item&) const;  such an item is destroyed on a writer thread
//   std::size_t Bytes(const Item&) const;
//   bool EndsRun(const Item&) const;     no item after it is taken in the same run
// Every call but ReaderStarts may raise; what Read or Stage raised is raised by TakeRun in the
// item's turn.
template <class Steps>
class OrderedPipeline {
public:
    using Item = typename Steps::Item;

    // Where the system starts fewer threads than asked for, those it starts do the work; where
    // it starts no reader or no writer, the std::system_error is raised here.
    OrderedPipeline(Steps& steps, const PipelineShape& shape)
        : steps_(steps),
          count_(shape.count),
          byteBudget_(shape.byteBudget),
          readers_(shape.readers),
          writers_(2 * shape.readers),
          flushes_(&writers_),
          slots_(shape.window) {
        StartThreads(threads_, shape.readers, [this] { Work(); });
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            readers_ = static_cast<unsigned>(threads_.size());
        }
        allStarted_.notify_all();
    }

    ~OrderedPipeline() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        allStarted_.notify_all();
        workWanted_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        // The slots go before the writers, on them where they hold files.
        for (Slot& slot : slots_) {
            Destroy(slot.item);
        }
    }

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // Waits for the next item in order and gives it, with those after it that are prepared
    // already: at most `most` (at least 1) in all, and none after one that EndsRun. All are
    // taken in one hold of the lock, which every reader takes for each item it finishes. An
    // exception that the next item's preparation raised is raised here; one of a later item ends
    // the run before it, to be raised by the next call.
    std::vector<Item> TakeRun(std::size_t most) {
        std::vector<Item> run;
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
            if (!slot.item || (!run.empty() && steps_.EndsRun(run.back()))) {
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

    // Destroys every item prepared and not taken and waits for those in hand, so that nothing of
    // theirs is left when it returns, and goes back to the item `next` (at most the next one to
    // be taken): the items taken from `next` on are the caller's to destroy, and are prepared
    // anew. Nothing more is prepared until the next TakeRun.
    void DropAhead(std::size_t next) {
        std::unique_lock<std::mutex> lock(mutex_);
        paused_ = true;
        ++generation_;
        changed_.wait(lock, [this] { return busy_ == 0; });
        std::vector<std::optional<Item>> dropped;
        for (Slot& slot : slots_) {
            dropped.push_back(std::exchange(slot.item, std::nullopt));
            slot = Slot{};
        }
        held_ = 0;
        taken_ = next_ = next;
        lock.unlock();
        for (std::optional<Item>& item : dropped) {
            Destroy(item);
        }
    }

    // The flushes of the folders of the changes the caller makes, on the writer threads; all are
    // on disk by the time the object is gone.
    FolderFlushes& Flushes() { return flushes_; }

private:
    struct Slot {
        std::optional<Item> item;
        std::exception_ptr error;
        std::size_t bytes = 0;  // of the item, as Steps::Bytes tells
    };

    // Reads item `index` and stages its write. What it raised is in `error`.
    std::optional<Item> Prepare(std::size_t index, std::exception_ptr& error) {
        std::optional<Item> item;
        try {
            item.emplace(steps_.Read(index));
            if (steps_.ToStage(*item)) {
                writers_.Run([&] { steps_.Stage(*item); });
            }
        } catch (...) {
            error = std::current_exception();
            Destroy(item);
        }
        return item;
    }

    // Destroys `item`, on a writer thread where it holds files that a reader cannot close.
    void Destroy(std::optional<Item>& item) {
        if (item && steps_.HoldsFiles(*item)) {
            writers_.Run([&] { item.reset(); });
        }
        item.reset();
    }

    // Whether an item may be begun now; under the lock.
    bool HasWork() const {
        return !paused_ && next_ < count_ && next_ < taken_ + slots_.size() &&
               (held_ < byteBudget_ || next_ == taken_);
    }

    // Waits, under `lock`, until every reader has started: one that copied the process's table
    // of files while a writer staged an item would keep that staging's files open, the staged
    // file's blocks held after a discard, until the pipeline ends.
    void AwaitAllStarted(std::unique_lock<std::mutex>& lock) {
        if (++started_ == readers_) {
            allStarted_.notify_all();
        }
        allStarted_.wait(lock, [this] { return started_ == readers_ || stopping_; });
    }

    // Waits, under `lock`, for an item to begin; false when the pipeline is going.
    bool AwaitWork(std::unique_lock<std::mutex>& lock) {
        ++idle_;
        while (!stopping_ && !HasWork()) {
            workWanted_.wait(lock);
            // However it was woken, a reader counts as one of those woken.
            if (waking_ > 0) {
                --waking_;
            }
        }
        --idle_;
        return !stopping_;
    }

    void Work() {
        steps_.ReaderStarts();
        std::unique_lock<std::mutex> lock(mutex_);
        AwaitAllStarted(lock);
        while (AwaitWork(lock)) {
            const std::size_t index = next_++;
            const unsigned generation = generation_;
            ++busy_;
            // Idle readers are woken one by one, each by the one before it while there is more
            // to begin, so that the consumer, which every item waits for in turn, wakes one at
            // most. A reader woken and not yet running is not woken again: `waking_` counts
            // those. Should it count too many, fewer readers run, and the consumer still wakes
            // one.
            const bool more = idle_ > waking_ && HasWork();
            if (more) {
                ++waking_;
            }
            lock.unlock();
            if (more) {
                workWanted_.notify_one();
            }
            std::exception_ptr error;
            std::optional<Item> item = Prepare(index, error);
            lock.lock();
            Keep(lock, index, generation, std::move(item), error);
        }
    }

    // Puts the item prepared as `index` in its slot, under `lock`, or destroys it where it was
    // dropped meanwhile, before the reader counts as idle, so that DropAhead and the destructor
    // find nothing of it left.
    void Keep(std::unique_lock<std::mutex>& lock, std::size_t index, unsigned generation,
              std::optional<Item> item, std::exception_ptr error) {
        if (generation == generation_ && !stopping_) {
            Slot& slot = SlotOf(index);
            slot.bytes = item ? steps_.Bytes(*item) : 0;
            held_ += slot.bytes;
            slot.item = std::move(item);
            slot.error = error;
        } else {
            lock.unlock();
            Destroy(item);
            lock.lock();
        }
        --busy_;
        // Only the item the consumer waits for, and the last busy reader for DropAhead, are
        // worth a wake-up: the others would find nothing new.
        if (index == taken_ || (paused_ && busy_ == 0)) {
            changed_.notify_one();
        }
    }

    // Counts the `taken` items from the one in turn on as taken, which held `released` bytes,
    // and lets go of `lock`.
    void Advance(std::unique_lock<std::mutex>& lock, std::size_t taken, std::size_t released) {
        taken_ += taken;
        // Idle readers are woken once half the window is free rather than for every item taken:
        // each then prepares a run of items before it waits again. One is woken here, and it
        // wakes the others. Where the budget of bytes held them back, they are woken as soon as
        // the item in turn is theirs to begin.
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

    Slot& SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

    Steps& steps_;
    const std::size_t count_;
    const std::size_t byteBudget_;
    unsigned readers_;  // started; until all are, those asked for
    // Twice as many as there are readers: the staging and the flushes each wait for the disk,
    // and a staging, which a reader waits for, goes before any flush.
    WriterThreads writers_;
    FolderFlushes flushes_;  // after the writers, which it needs until it has flushed
    std::mutex mutex_;
    std::condition_variable allStarted_;  // every reader has run ReaderStarts
    std::condition_variable workWanted_;  // readers wait here for room in the window
    std::condition_variable changed_;     // the item in turn is ready, or the readers are idle
    std::vector<Slot> slots_;             // the window, by index modulo its size
    std::size_t next_ = 0;                // the next item a reader takes up
    std::size_t taken_ = 0;               // the next item to hand out
    std::size_t held_ = 0;                // bytes of the items prepared and not taken
    unsigned generation_ = 0;             // raised by DropAhead; older work is thrown away
    unsigned started_ = 0;                // readers that have run ReaderStarts
    unsigned busy_ = 0;                   // readers preparing an item
    unsigned idle_ = 0;                   // readers waiting for room
    unsigned waking_ = 0;                 // of those, woken one by one and not yet running
    bool paused_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
