#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/AnsiString.h"

namespace tarnwick {

// Asks whether a storage's journal has a pass to undo on a thread of its own, so that a window's
// thread never reads a journal, however slow the disk or the share. Questions are answered one at
// a time on one thread that lives as long as the object; a question that waits is replaced by a
// newer one, so that a storage that answers slowly (a share that hangs) holds back the answer for
// a storage chosen after it until it has answered, and no more than two questions are ever out.
// Each question has a generation number. Only the answer to the latest question counts: one that
// a later Ask or an Outdate has overtaken (a storage chosen since, a run started since) is
// dropped, on the question's thread when it is known by then, else by the window, which takes an
// answer only while IsLatest holds for its generation. Ask, Outdate, SetReader and IsLatest are
// called on one thread, the window's.
class UndoQuestion {
public:
    // As wide as a pointer, so that it goes whole into a window message's parameter.
    using Generation = std::uintptr_t;
    // What reads the journals of `rootPath`: HasPassToUndo unless replaced, as tests do. It runs
    // on the question's thread; an exception from it counts as a pass to undo, which leaves Undo
    // to say what is wrong with the journals.
    using Reader = std::function<bool(const AnsiString& rootPath)>;
    // Gets the answer to the question of `generation` on the question's thread, when no later
    // Ask or Outdate has overtaken it by then: whether its storage has a pass to undo. It hands
    // the answer on to the window's thread (a queued call, a posted message) and must not throw
    // nor call back into this object. It is called until the destructor returns.
    using Answer = std::function<void(Generation generation, bool undoable)>;

    // Starts the question's thread. Raises std::system_error when it cannot be started.
    explicit UndoQuestion(Answer answer);
    // Drops the question that waits, and waits for the one in hand, whose answer is not handed
    // on: no thread outlives the object.
    ~UndoQuestion();
    UndoQuestion(const UndoQuestion&) = delete;
    UndoQuestion& operator=(const UndoQuestion&) = delete;

    // Asks about `rootPath`, overtaking whatever was asked before; returns the question's
    // generation, which its answer comes with.
    Generation Ask(const AnsiString& rootPath);
    // Overtakes the question in hand, and drops the one that waits, without a new one: no answer
    // counts until the next Ask.
    void Outdate();
    // Whether `generation` is that of the latest question, not overtaken since: the window takes
    // an answer that has reached its thread only then.
    bool IsLatest(Generation generation) const;
    // Replaces the reader for the questions asked from now on.
    void SetReader(Reader reader);
    // How many questions are in hand or waiting: 0, 1 or 2. A question stops counting only once
    // its answer has been handed on or dropped; for tests, which wait for it.
    std::size_t Asking() const;

private:
    struct Question {
        AnsiString rootPath;
        Reader reader;
        Generation generation = 0;
    };

    // The question's thread: answers each question as it comes, until the object goes.
    void Serve();

    const Answer answer_;
    Reader reader_;  // the window's thread alone; each question takes a copy
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Generation latest_ = 0;            // under mutex_
    std::optional<Question> waiting_;  // under mutex_
    bool inHand_ = false;              // under mutex_: a question is being answered
    bool quit_ = false;                // under mutex_
    std::thread thread_;               // last: it starts once the rest is built
};

}  // namespace tarnwick
