/*
 * Passes questions from the window's thread to a worker through a single slot: Ask fills it and
 * wakes Serve, which takes the question out, reads without the lock and hands the answer on. A
 * counter raised by Ask and Outdate tells whether a question is still the latest.
 */
#include "app/UndoQuestion.h"

#include <utility>

#include "recovery/Undo.h"

namespace tarnwick {

UndoQuestion::UndoQuestion(Answer answer)
    : answer_(std::move(answer)),
      reader_([](const AnsiString& rootPath) { return HasPassToUndo(rootPath); }),
      thread_([this] { Serve(); }) {}

UndoQuestion::~UndoQuestion() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    // A reader that is still running holds up the join until it returns; its answer is then
    // dropped because quit_ is set.
    thread_.join();
}

UndoQuestion::Generation UndoQuestion::Ask(const AnsiString& rootPath) {
    // The reader is copied into the question, so SetReader can replace reader_ without a lock
    // while the worker runs the older copy.
    Question question{rootPath, reader_, 0};
    Generation generation = 0;
    {
        const std::lock_guard lock(mutex_);
        generation = ++latest_;
        question.generation = generation;
        waiting_ = std::move(question);
    }
    wake_.notify_one();
    return generation;
}

void UndoQuestion::Outdate() {
    const std::lock_guard lock(mutex_);
    ++latest_;
    waiting_.reset();
}

bool UndoQuestion::IsLatest(Generation generation) const {
    const std::lock_guard lock(mutex_);
    return generation == latest_;
}

void UndoQuestion::SetReader(Reader reader) {
    reader_ = std::move(reader);
}

std::size_t UndoQuestion::Asking() const {
    const std::lock_guard lock(mutex_);
    return (inHand_ ? 1 : 0) + (waiting_.has_value() ? 1 : 0);
}

void UndoQuestion::Serve() {
    for (;;) {
        Question question;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping, so a question asked before the thread got
            // here is not missed, and a spurious wake goes back to sleep.
            wake_.wait(lock, [this] { return quit_ || waiting_.has_value(); });
            if (quit_) {
                return;
            }
            question = std::move(*waiting_);
            waiting_.reset();
            inHand_ = true;
        }
        bool undoable = true;
        try {
            undoable = question.reader(question.rootPath);
        } catch (...) {
            // A journal folder that cannot be read is the undo's to tell of.
            undoable = true;
        }
        bool overtaken = false;
        {
            const std::lock_guard lock(mutex_);
            overtaken = quit_ || question.generation != latest_;
        }
        // Outside the lock: the window may ask again meanwhile, and then drops this answer
        // itself once it arrives.
        if (!overtaken) {
            answer_(question.generation, undoable);
        }
        const std::lock_guard lock(mutex_);
        inHand_ = false;
    }
}

}  // namespace tarnwick
