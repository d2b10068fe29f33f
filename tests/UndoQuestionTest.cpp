#include "app/UndoQuestion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/Exception.h"

namespace tarnwick {
namespace {

using Generation = UndoQuestion::Generation;
using Answers = std::vector<std::pair<Generation, bool>>;
using Names = std::vector<std::string>;

// Far beyond what a busy machine takes to hand over an answer.
constexpr std::chrono::minutes kEventLimit{2};

// Stands in for the journals and for the window: says there is a pass to undo for every storage
// but "plain", holding each question until the test lets its storage go, and keeps what it was
// asked, on which threads, and the answers handed on.
class Journals {
public:
    UndoQuestion::Reader Reader() {
        return [this](const AnsiString& rootPath) {
            std::unique_lock lock(mutex_);
            asked_.push_back(rootPath);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
            changed_.wait(lock, [&] {
                return all_ || std::find(free_.begin(), free_.end(), rootPath) != free_.end();
            });
            ++returned_;
            return rootPath != "plain";
        };
    }
    UndoQuestion::Answer Answer() {
        return [this](Generation generation, bool undoable) {
            const std::lock_guard lock(mutex_);
            answers_.emplace_back(generation, undoable);
            changed_.notify_all();
        };
    }

    void Release(const std::string& rootPath) {
        const std::lock_guard lock(mutex_);
        free_.push_back(rootPath);
        changed_.notify_all();
    }
    void ReleaseAll() {
        const std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }

    // Waits until the reader has been asked `count` questions; false when it is not in time.
    bool AskedUntil(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kEventLimit, [&] { return asked_.size() >= count; });
    }
    // Waits until `count` answers have been handed on; false when they are not in time.
    bool AnsweredUntil(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kEventLimit, [&] { return answers_.size() >= count; });
    }

    Names Asked() {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    std::vector<std::thread::id> Threads() {
        const std::lock_guard lock(mutex_);
        return threads_;
    }
    Answers Answered() {
        const std::lock_guard lock(mutex_);
        return answers_;
    }
    // How many questions the reader has answered and returned from.
    std::size_t Returned() {
        const std::lock_guard lock(mutex_);
        return returned_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Names free_;  // under mutex_, as the rest
    bool all_ = false;
    Names asked_;
    std::vector<std::thread::id> threads_;
    Answers answers_;
    std::size_t returned_ = 0;
};

class UndoQuestionTest : public testing::Test {
protected:
    UndoQuestionTest() { question_->SetReader(journals_.Reader()); }
    // Every question held goes before the question's thread is waited for.
    ~UndoQuestionTest() override {
        journals_.ReleaseAll();
        question_.reset();
    }

    Journals journals_;
    std::unique_ptr<UndoQuestion> question_ = std::make_unique<UndoQuestion>(journals_.Answer());
};

// Each answer is read off the asking thread, all on the one thread of the question, and comes
// with its question's generation; a newer question makes the generation before it old.
TEST_F(UndoQuestionTest, AnswersEachQuestionOnItsThreadWithItsGeneration) {
    const struct {
        const char* storage;
        bool undoable;
    } cases[] = {{"journaled", true}, {"plain", false}, {"journaled", true}};
    std::vector<Generation> generations;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storage);
        const Generation generation = question_->Ask(c.storage);
        for (const Generation before : generations) {
            EXPECT_NE(generation, before);
            EXPECT_FALSE(question_->IsLatest(before));
        }
        generations.push_back(generation);
        EXPECT_TRUE(question_->IsLatest(generation));
        journals_.Release(c.storage);
        ASSERT_TRUE(journals_.AnsweredUntil(generations.size()));
        EXPECT_EQ(journals_.Answered().back(), std::make_pair(generation, c.undoable));
    }
    const std::vector<std::thread::id> threads = journals_.Threads();
    ASSERT_EQ(threads.size(), std::size(cases));
    for (const std::thread::id thread : threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(thread, threads.front());
    }
}

// While one question is in hand, a newer one waits and replaces the one that waited before it:
// the reader never sees that one, and of the rest only the latest answer is handed on.
TEST_F(UndoQuestionTest, OnlyTheLatestIsAnsweredAndAQuestionThatWaitsIsReplaced) {
    const Generation first = question_->Ask("first");
    ASSERT_TRUE(journals_.AskedUntil(1));
    const Generation replaced = question_->Ask("replaced");
    EXPECT_EQ(question_->Asking(), 2u);
    const Generation latest = question_->Ask("latest");
    EXPECT_EQ(question_->Asking(), 2u);
    EXPECT_FALSE(question_->IsLatest(first));
    EXPECT_FALSE(question_->IsLatest(replaced));
    EXPECT_TRUE(question_->IsLatest(latest));

    journals_.Release("first");
    ASSERT_TRUE(journals_.AskedUntil(2));
    // The first answer, overtaken, is dropped before the latest question is read.
    EXPECT_EQ(journals_.Answered(), Answers{});
    journals_.Release("latest");
    ASSERT_TRUE(journals_.AnsweredUntil(1));
    EXPECT_EQ(journals_.Asked(), (Names{"first", "latest"}));
    EXPECT_EQ(journals_.Answered(), (Answers{{latest, true}}));
}

// A run started overtakes the question in hand and drops the one that waits: neither is
// answered, and the next question is answered as usual.
TEST_F(UndoQuestionTest, OutdateDropsTheAnswerInHandAndTheQuestionThatWaits) {
    const Generation inHand = question_->Ask("in hand");
    ASSERT_TRUE(journals_.AskedUntil(1));
    const Generation waiting = question_->Ask("waiting");
    question_->Outdate();
    EXPECT_FALSE(question_->IsLatest(inHand));
    EXPECT_FALSE(question_->IsLatest(waiting));
    EXPECT_EQ(question_->Asking(), 1u);
    journals_.Release("in hand");
    journals_.Release("waiting");

    // Questions are answered in turn: once the next one's answer has come, the one in hand
    // had its turn.
    const Generation next = question_->Ask("plain");
    journals_.Release("plain");
    ASSERT_TRUE(journals_.AnsweredUntil(1));
    EXPECT_EQ(journals_.Asked(), (Names{"in hand", "plain"}));
    EXPECT_EQ(journals_.Answered(), (Answers{{next, false}}));
    EXPECT_TRUE(question_->IsLatest(next));
}

// The question's thread does not outlive the object: its destruction waits until the reader
// has returned from the question in hand.
TEST_F(UndoQuestionTest, DestructionWaitsForTheQuestionInHand) {
    question_->Ask("journaled");
    ASSERT_TRUE(journals_.AskedUntil(1));
    EXPECT_EQ(journals_.Returned(), 0u);
    journals_.Release("journaled");
    question_.reset();
    EXPECT_EQ(journals_.Returned(), 1u);
}

// A reader that raises counts as a pass to undo, whatever it raises: the undo then says what is
// wrong with the journals.
TEST_F(UndoQuestionTest, AReaderThatRaisesCountsAsAPassToUndo) {
    const std::function<void()> raises[] = {
        [] { throw Exception("Unable to read the journal folder"); },
        [] { throw std::runtime_error("share gone"); },
        [] { throw 42; },
    };
    for (const std::function<void()>& raise : raises) {
        question_->SetReader([raise](const AnsiString&) -> bool {
            raise();
            return false;
        });
        const std::size_t before = journals_.Answered().size();
        const Generation generation = question_->Ask("plain");
        ASSERT_TRUE(journals_.AnsweredUntil(before + 1));
        EXPECT_EQ(journals_.Answered().back(), std::make_pair(generation, true));
    }
}

}  // namespace
}  // namespace tarnwick
