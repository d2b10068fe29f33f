#include "recovery/CommitLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// An item of the fake work: a change or not, as the case says.
struct FakeItem {
    std::size_t index = 0;
    bool change = false;
    bool unstaged = false;   // its staging failed
    bool outOfRoom = false;  // ... for a full disk
    bool failed = false;     // its journal line could not be written
    bool notMade = false;
};

// What each case does to the work, by item.
struct FakeCase {
    explicit FakeCase(std::string caseName) : name(std::move(caseName)) {}
    FakeCase&& NoChange(std::set<std::size_t> items) && {
        noChange = std::move(items);
        return std::move(*this);
    }
    FakeCase&& RedoAt(std::size_t item, bool thenFull = false) && {
        redoAt = item;
        fullAfterRedo = thenFull;
        return std::move(*this);
    }
    FakeCase&& NotMadeAt(std::size_t item) && {
        notMadeAt = item;
        return std::move(*this);
    }
    FakeCase&& OutOfRoomAt(std::size_t item) && {
        outOfRoomAt = item;
        return std::move(*this);
    }
    FakeCase&& StopAfter(std::size_t item) && {
        stopAfter = item;
        return std::move(*this);
    }

    std::string name;
    std::size_t count = 40;
    std::set<std::size_t> noChange;  // items that change nothing; the others are changes
    std::size_t redoAt = SIZE_MAX;   // a change found edited since it was read, once
    bool fullAfterRedo = false;      // ... after which the next journal line finds no room
    std::size_t notMadeAt = SIZE_MAX;
    std::size_t outOfRoomAt = SIZE_MAX;  // staged ahead on a full disk
    std::size_t stopAfter = SIZE_MAX;    // a stop is asked once this item is told
};

// Steps that keep the journal as a list of item numbers, and check that a change is made only
// while its line is in the journal.
class FakeSteps {
public:
    using Item = FakeItem;
    static constexpr std::size_t kWindowPerJob = 4;

    FakeSteps(const FakeCase& c, std::atomic<bool>& stop) : case_(c), stop_(stop) {}

    std::size_t RunLength(unsigned) const { return 8; }
    std::size_t ByteBudget(unsigned jobs) const { return jobs * 1000; }
    void ReaderStarts() {}
    Item Read(std::size_t index) const { return FakeItem{index, case_.noChange.count(index) == 0}; }
    bool ToStage(const Item& item) const { return item.change; }
    void Stage(Item& item) const {
        if (item.index == case_.outOfRoomAt) {
            item.unstaged = item.outOfRoom = true;
        }
    }
    bool HoldsFiles(const Item&) const { return false; }
    std::size_t Bytes(const Item&) const { return 1; }
    bool EndsRun(const Item& item) const { return item.unstaged; }

    Item Alone(std::size_t index) const { return Read(index); }
    bool OutOfRoom(const Item& item) const { return item.outOfRoom; }
    RunEnd Unready(const Item&) const { return RunEnd::Redo; }
    bool ToCommit(const Item& item) const { return item.change && !item.failed && !item.notMade; }

    Journaled Record(std::span<Item> items, bool roomAhead) {
        // The disk is full for one call: a run that let go of what it staged ahead, or any
        // later one, finds room again.
        if (std::exchange(full_, false)) {
            if (roomAhead) {
                return Journaled::NoRoom;
            }
            const auto first = std::find_if(items.begin(), items.end(),
                                            [&](const Item& item) { return ToCommit(item); });
            first->failed = true;
            return Journaled::Failed;
        }
        for (const Item& item : items) {
            if (ToCommit(item)) {
                journal.push_back(item.index);
            }
        }
        return Journaled::Recorded;
    }
    void Withdraw(std::size_t lines) {
        ASSERT_LE(lines, journal.size());
        journal.resize(journal.size() - lines);
    }
    Committed Commit(Item& item, FolderFlushes*) {
        if (std::find(journal.begin(), journal.end(), item.index) == journal.end()) {
            ADD_FAILURE() << "item " << item.index << " changed without its journal line";
        }
        if (item.index == case_.redoAt && !redone_) {
            redone_ = true;
            full_ = case_.fullAfterRedo;
            return Committed::Redo;
        }
        if (item.index == case_.notMadeAt) {
            item.notMade = true;
            return Committed::NotMade;
        }
        made.push_back(item.index);
        return Committed::Made;
    }
    bool Tell(const Item& item) {
        told.push_back(item.index);
        if (item.index == case_.stopAfter) {
            stop_ = true;
        }
        ended_ = ended_ || item.failed;
        return !ended_;
    }
    bool Ended() const { return ended_; }

    std::vector<std::size_t> journal;  // the lines on disk, by item
    std::vector<std::size_t> made;
    std::vector<std::size_t> told;

private:
    const FakeCase& case_;
    std::atomic<bool>& stop_;
    bool redone_ = false;
    bool full_ = false;
    bool ended_ = false;
};

// Each item is told once, in order; the journal holds the line of each change made and of no
// other, whatever the jobs; the work ends where the case ends it.
TEST(CommitLoopTest, TellsEachItemOnceInOrderAndJournalsExactlyTheChangesMade) {
    const struct {
        FakeCase work;
        std::size_t told;  // items told, from the first
        bool stopped;
    } cases[] = {
        {FakeCase("every item a change"), 40, false},
        {FakeCase("some items change nothing").NoChange({0, 3, 4, 5, 17, 39}), 40, false},
        {FakeCase("a launcher edited since it was read is done again").RedoAt(5), 40, false},
        {FakeCase("a change not made: the lines after it are recorded anew").NotMadeAt(6), 40,
         false},
        {FakeCase("a full disk while staging ahead: one at a time from there").OutOfRoomAt(9), 40,
         false},
        {FakeCase("a full disk for the item done again: its journal fails, and the work ends")
             .RedoAt(5, true),
         6, false},
        {FakeCase("a stop").StopAfter(12), 13, true},
    };
    for (const auto& c : cases) {
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE(c.work.name + ", jobs " + std::to_string(jobs));
            std::atomic<bool> stop{false};
            FakeSteps steps(c.work, stop);
            const bool stopped = CommitLoop<FakeSteps>(steps, c.work.count, jobs, &stop).Run();
            EXPECT_EQ(stopped, c.stopped);
            std::vector<std::size_t> inOrder(c.told);
            for (std::size_t i = 0; i < inOrder.size(); ++i) {
                inOrder[i] = i;
            }
            EXPECT_EQ(steps.told, inOrder);
            std::vector<std::size_t> journaled = steps.journal;
            std::sort(journaled.begin(), journaled.end());
            std::vector<std::size_t> made = steps.made;
            std::sort(made.begin(), made.end());
            EXPECT_EQ(journaled, made);
            EXPECT_TRUE(std::is_sorted(steps.made.begin(), steps.made.end()));
        }
    }
}

}  // namespace
}  // namespace tarnwick
