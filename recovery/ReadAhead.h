#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "recovery/PreparedFolder.h"
#include "recovery/SharingThreads.h"

namespace tarnwick {

// Prepares the items 0, 1, 2, ... of a list on a few threads of its own, at most `window` items
// ahead of the one taken last, and hands them out strictly in their order. While the items
// prepared and not taken hold `byteBudget` bytes of text or more, no item but the next one in
// order is begun, so that launchers far larger than usual do not fill the window. Whatever is
// prepared and never taken is destroyed (for a staged rewrite: discarded) by the time the object
// is.
//
// The threads keep tables of open files of their own (KeepOwnFileTable), so that their opening
// and closing of launchers does not wait on each other's. What is left open in an item for other
// threads, a rewrite staged, is therefore staged on threads that share the process's table. No
// item is begun before every thread has its table, so that none holds a copy of a file that a
// staging opened and closed.
class ReadAhead {
public:
    // Reads item `index`; files it opens are closed before it returns.
    using Prepare = std::function<PreparedFolder(std::size_t index)>;
    // Stages the rewrite of an item prepared with a file (PreparedFolder::file); what it opens
    // may be left open in the item.
    using Stage = std::function<void(PreparedFolder& item)>;

    // `threads` and `window` are at least 1. Where the system starts fewer threads than asked
    // for, those it starts do the work; where it starts none (or no sharing thread), the
    // std::system_error is raised here.
    ReadAhead(std::size_t count, unsigned threads, std::size_t window, std::size_t byteBudget,
              Prepare prepare, Stage stage);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for the next item in order and gives it, with those after it that are prepared
    // already: at most `most` (at least 1) in all, and none after one for which `endsRun` is
    // true. All are taken in one hold of the lock, which every worker takes for each item it
    // finishes. An exception that the next item's preparation raised is raised here; one of a
    // later item ends the run before it, to be raised by the next call.
    std::vector<PreparedFolder> TakeRun(std::size_t most,
                                        bool (*endsRun)(const PreparedFolder&));

    // Destroys every item prepared and not taken and waits for those in hand, so that nothing of
    // theirs is left when it returns, and goes back to the item `next` (at most the next one to
    // be taken): the items taken from `next` on are the caller's to destroy, and are prepared
    // anew. Nothing more is prepared until the next TakeRun.
    void DropAhead(std::size_t next);

private:
    struct Slot {
        std::optional<PreparedFolder> item;
        std::exception_ptr error;
        std::size_t bytes = 0;  // of the item's text
    };

    void Work();
    // Prepares item `index` and stages its rewrite, on a sharing thread where this one keeps
    // its own table. What it raised is in `error`.
    std::optional<PreparedFolder> PrepareItem(std::size_t index, bool ownTable,
                                              std::exception_ptr& error);
    // Destroys `item`, on a sharing thread where it holds files this one cannot close.
    void Destroy(std::optional<PreparedFolder>& item, bool ownTable);
    // Whether an item may be begun now; under the lock.
    bool HasWork() const;
    // Counts the `taken` items from the one in turn on as taken, which held `released` bytes,
    // and lets go of `lock`.
    void Advance(std::unique_lock<std::mutex>& lock, std::size_t taken, std::size_t released);
    Slot& SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

    const std::size_t count_;
    const std::size_t byteBudget_;
    const Prepare prepare_;
    const Stage stage_;
    unsigned workers_;  // started; until all are, those asked for
    SharingThreads sharing_;
    std::mutex mutex_;
    std::condition_variable allStarted_;  // every worker keeps its own table now
    std::condition_variable workWanted_;  // workers wait here for room in the window
    std::condition_variable changed_;     // the item in turn is ready, or the workers are idle
    std::vector<Slot> slots_;             // the window, by index modulo its size
    std::size_t next_ = 0;                // the next item a worker takes up
    std::size_t taken_ = 0;               // the next item to hand out
    std::size_t held_ = 0;                // bytes of the items prepared and not taken
    unsigned generation_ = 0;             // raised by DropAhead; older work is thrown away
    unsigned started_ = 0;                // workers that have their own table
    unsigned busy_ = 0;                   // workers preparing an item
    unsigned idle_ = 0;                   // workers waiting for room
    unsigned waking_ = 0;                 // of those, woken one by one and not yet running
    bool paused_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
