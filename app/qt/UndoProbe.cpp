/*
 * Answers questions on one worker thread fed through a single waiting slot. Ask fills the slot and
 * wakes Serve, which takes the question out, calls its reader with the mutex released and posts
 * the result to the object's thread for Deliver. The mutex guards the slot and quit_; generation_
 * and reader_ stay with the object's thread, so a question carries copies of both.
 */
#include "app/qt/UndoProbe.h"

#include <utility>

#include "recovery/Undo.h"

namespace tarnwick {

UndoProbe::UndoProbe(QObject* parent)
    : QObject(parent),
      reader_([](const AnsiString& rootPath) { return HasPassToUndo(rootPath); }),
      thread_([this] { Serve(); }) {}

UndoProbe::~UndoProbe() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    // The answer of the question in hand, if any, is posted to this object and goes with it.
    thread_.join();
}

void UndoProbe::Ask(const AnsiString& rootPath) {
    Question question{rootPath, reader_, ++generation_};
    {
        const std::lock_guard lock(mutex_);
        waiting_ = std::move(question);
    }
    wake_.notify_one();
}

void UndoProbe::Outdate() {
    // Emptying the slot cannot recall a question Serve has already taken; the new number does. If
    // question 1 is being read, generation_ becomes 2 and Deliver drops answer 1.
    ++generation_;
    const std::lock_guard lock(mutex_);
    waiting_.reset();
}

void UndoProbe::SetReader(Reader reader) {
    reader_ = std::move(reader);
}

void UndoProbe::Serve() {
    for (;;) {
        Question question;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || waiting_.has_value(); });
            if (quit_) {
                return;
            }
            question = std::move(*waiting_);
            waiting_.reset();
        }
        bool undoable = true;
        try {
            undoable = question.reader(question.rootPath);
        } catch (...) {
            // A journal folder that cannot be read is the undo's to tell of.
            undoable = true;
        }
        QMetaObject::invokeMethod(
            this, [this, generation = question.generation, undoable] {
                Deliver(generation, undoable);
            },
            Qt::QueuedConnection);
    }
}

void UndoProbe::Deliver(std::uint64_t generation, bool undoable) {
    if (generation == generation_) {
        emit Answered(undoable);
    }
}

}  // namespace tarnwick
