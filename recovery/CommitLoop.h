#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platform/FolderFlushes.h"
#include "recovery/EPassStopped.h"
#include "recovery/OrderedPipeline.h"

namespace tarnwick {

// What became of the journal lines of some items.
enum class Journaled {
    Recorded,  // on disk, in one flush
    NoRoom,    // the disk is full and something is read ahead: nothing is recorded
    Failed,    // nothing is recorded; the first change among the items has failed with it
};

// How the last step of one change ended.
enum class Committed {
    Made,     // in place
    NotMade,  // not made; the item says why, and is told
    Redo,     // edited since it was read: to be read again and done in one go
};

// How the run of items in hand ended.
enum class RunEnd {
    Done,        // every item told
    Stopped,     // a stop: the item in turn and those after it are left as they were, untold
    Redo,        // the item in turn is to be done again in one go
    OneAtATime,  // the disk is full: nothing is to be read ahead any longer
    Ended,       // an item told ended the work
};

// The items of a list finished in their order, each changed only after its journal line is on
// disk, checked once more right before its change, and told as it is done: the one commit loop
// of the pass and of the undo. With one job, one item after the other on the calling thread
// (Steps::Alone); with more, the items after the one in turn are read, and their changes
// staged, by an OrderedPipeline, and finished in runs whose journal lines go to disk in one
// flush, the flushes of their folders left to the pipeline's writers. A line whose change is not
// made is taken back. Every change is on disk, and nothing staged is left, once the object is
// gone.
//
// `Steps`, besides what OrderedPipeline asks of it:
//   static constexpr std::size_t kWindowPerJob;  items read ahead per job
//   std::size_t RunLength(unsigned jobs) const;  items finished together at most
//   std::size_t ByteBudget(unsigned jobs) const; OrderedPipeline's byte budget
//   Item Alone(std::size_t index);      the item read on the calling thread and, where its change
//                                       is staged ahead of its journal line, staged
//   bool OutOfRoom(const Item&) const;  of an item that EndsRun: its staging found the disk full
//   RunEnd Unready(const Item&);        what an item that EndsRun means in its turn (Redo,
//                                       Stopped), or the failure it raises
//   bool ToCommit(const Item&) const;   a change to make, with a journal line
//   Journaled Record(std::span<Item> items, bool roomAhead);  the lines of the changes among
//                                       them; NoRoom only with `roomAhead`
//   void Withdraw(std::size_t lines);   takes back the last lines recorded
//   Committed Commit(Item&, FolderFlushes* flushes);  checks the item once more and makes its
//                                       change; `flushes` is given for a change staged ahead
//   bool Tell(const Item&);             false: the work ends after this item
//   bool Ended() const;                 whether an item told ended the work
template <class Steps>
class CommitLoop {
public:
    using Item = typename Steps::Item;

    // `stop` (none: the work cannot be stopped) is asked before each run and each item.
    CommitLoop(Steps& steps, std::size_t count, int jobs, const std::atomic<bool>* stop)
        : steps_(steps),
          count_(count),
          jobs_(static_cast<unsigned>(std::max(jobs, 1))),
          stop_(stop) {
        if (jobs_ > 1 && count > 1) {
            try {
                pipeline_.emplace(steps, PipelineShape{count, jobs_, jobs_ * Steps::kWindowPerJob,
                                                       steps.ByteBudget(jobs_)});
            } catch (const std::system_error&) {
                // No thread to be had: the work goes one item at a time, as with one job.
            }
        }
    }

    // Finishes items until the last is done, a stop is asked for, or an item told ends the
    // work. True when it stopped: the item in turn is left as it was, untold.
    bool Run() {
        while (index_ < count_ && !steps_.Ended()) {
            if (StopAsked()) {
                return true;
            }
            if ((pipeline_ ? FinishAhead() : FinishAlone()) == RunEnd::Stopped) {
                return true;
            }
        }
        return false;
    }

private:
    // Lines recorded for changes not made yet, taken back where the run ends before them.
    class Recorded {
    public:
        explicit Recorded(Steps& steps) : steps_(steps) {}
        ~Recorded() { WithdrawAll(); }
        Recorded(const Recorded&) = delete;
        Recorded& operator=(const Recorded&) = delete;

        void Set(std::size_t lines) { lines_ = lines; }
        void Made() { --lines_; }
        void WithdrawAll() {
            if (lines_ > 0) {
                steps_.Withdraw(lines_);
            }
            lines_ = 0;
        }

    private:
        Steps& steps_;
        std::size_t lines_ = 0;
    };

    bool StopAsked() const { return stop_ != nullptr && stop_->load(); }

    // The item in turn, read and done on the calling thread.
    RunEnd FinishAlone() {
        std::vector<Item> run;
        try {
            run.push_back(steps_.Alone(index_));
        } catch (const EPassStopped&) {
            return RunEnd::Stopped;
        }
        return FinishRun(run, nullptr);
    }

    // A run of items read ahead: the item in turn, waited for, and those after it that are
    // prepared already. The longer a run's journal flush waits, the more items are ready for
    // the next run, so that the journal's flushes keep pace with the changes.
    RunEnd FinishAhead() {
        const std::size_t first = index_;
        RunEnd end = RunEnd::Done;
        {
            std::vector<Item> run;
            try {
                run = pipeline_->TakeRun(std::min(steps_.RunLength(jobs_), count_ - index_));
            } catch (const EPassStopped&) {
                return RunEnd::Stopped;
            }
            end = FinishRun(run, &pipeline_->Flushes());
        }
        if (end == RunEnd::OneAtATime) {
            // What is staged ahead is let go of, and the work goes on as with one job, which
            // goes through wherever one job would.
            pipeline_.reset();
            return RunEnd::Done;
        }
        if (end != RunEnd::Redo) {
            return end;
        }
        // What was prepared after it is dropped, so that it holds no room on the disk, and
        // prepared anew once the item is done.
        pipeline_->DropAhead(index_ + 1);
        if (index_ > first && StopAsked()) {
            return RunEnd::Stopped;
        }
        return FinishAlone();
    }

    // Records the lines of the changes among the items [from, ready) of `run`. Where the
    // journal fails, the failed change ends the ready part. False where the disk is full and
    // what is staged ahead (`roomAhead`) is to be let go of.
    bool Record(std::span<Item> run, std::size_t from, std::size_t& ready, Recorded& recorded,
                bool roomAhead) {
        const std::span<Item> items = run.subspan(from, ready - from);
        const auto changes = static_cast<std::size_t>(std::count_if(
            items.begin(), items.end(), [&](const Item& item) { return steps_.ToCommit(item); }));
        if (changes == 0) {
            return true;
        }
        // Found before the journal is asked: a change that fails with it is one no longer.
        std::size_t firstChange = from;
        while (!steps_.ToCommit(run[firstChange])) {
            ++firstChange;
        }
        switch (steps_.Record(items, roomAhead)) {
            case Journaled::NoRoom:
                return false;
            case Journaled::Failed:
                ready = firstChange + 1;
                return true;
            case Journaled::Recorded:
                recorded.Set(changes);
                return true;
        }
        return true;
    }

    // Finishes the items of `run` in order: a change is made only while the item is still as
    // it was read, and after one that is not made, the lines of those after it are recorded
    // anew. `flushes` is given for a run taken from the pipeline, and only such a run, which
    // holds what is staged ahead, ends OneAtATime: an item done in one go has nothing ahead to
    // let go of, and a full disk is its journal's failure.
    RunEnd FinishRun(std::vector<Item>& run, FolderFlushes* flushes) {
        const bool roomAhead = flushes != nullptr;
        std::size_t ready = steps_.EndsRun(run.back()) ? run.size() - 1 : run.size();
        // On a nearly full disk, what is staged ahead takes the room that a change and its
        // journal line need.
        if (roomAhead && ready < run.size() && steps_.OutOfRoom(run.back())) {
            return RunEnd::OneAtATime;
        }
        Recorded recorded(steps_);
        if (!Record(run, 0, ready, recorded, roomAhead)) {
            return RunEnd::OneAtATime;
        }
        for (std::size_t m = 0; m < ready; ++m) {
            // Asked before each item, so that what is done is the first items of the order
            // whatever the jobs.
            if (StopAsked()) {
                return RunEnd::Stopped;
            }
            Item& item = run[m];
            Committed committed = Committed::Made;
            if (steps_.ToCommit(item)) {
                committed = steps_.Commit(item, flushes);
                if (committed == Committed::Redo) {
                    return RunEnd::Redo;
                }
                committed == Committed::Made ? recorded.Made() : recorded.WithdrawAll();
            }
            ++index_;
            if (!steps_.Tell(item)) {
                return RunEnd::Ended;
            }
            if (committed == Committed::NotMade &&
                !Record(run, m + 1, ready, recorded, roomAhead)) {
                return RunEnd::OneAtATime;
            }
        }
        return ready < run.size() ? steps_.Unready(run[ready]) : RunEnd::Done;
    }

    Steps& steps_;
    const std::size_t count_;
    const unsigned jobs_;
    const std::atomic<bool>* const stop_;
    std::size_t index_ = 0;  // the item in turn
    std::optional<OrderedPipeline<Steps>> pipeline_;
};

}  // namespace tarnwick
