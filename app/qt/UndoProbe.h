#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/AnsiString.h"

namespace tarnwick {

// Asks whether a storage's journal has a pass to undo on a thread of its own, so that the
// window's thread never reads a journal. The answer comes back on the object's thread through
// Answered, and only for the question asked last: an answer that a later Ask or an Outdate has
// overtaken (a storage chosen since, a run started since) is dropped. Questions are answered one
// at a time; one that waits is replaced by a newer one, so that a storage that answers slowly
// (a share that hangs) holds back the answer for a storage chosen after it until it has answered.
// The thread lives as long as the object, whose destruction waits for the question in hand; no
// thread outlives it.
class UndoProbe : public QObject {
    Q_OBJECT

public:
    // What reads the journals of `rootPath`: HasPassToUndo unless replaced, as tests do. It
    // runs on the probe's thread; an exception from it counts as a pass to undo, which leaves
    // Undo to say what is wrong with the journals.
    using Reader = std::function<bool(const AnsiString& rootPath)>;

    explicit UndoProbe(QObject* parent = nullptr);
    ~UndoProbe() override;
    UndoProbe(const UndoProbe&) = delete;
    UndoProbe& operator=(const UndoProbe&) = delete;

    // Asks about `rootPath`; whatever was asked before is overtaken.
    void Ask(const AnsiString& rootPath);
    // Overtakes the question in hand without a new one: no answer comes for it.
    void Outdate();
    // Replaces the reader for the questions asked from now on.
    void SetReader(Reader reader);

signals:
    // The answer to the question asked last: whether its storage has a pass to undo.
    void Answered(bool undoable);

private:
    struct Question {
        AnsiString rootPath;
        Reader reader;
        std::uint64_t generation = 0;
    };

    // The probe's thread: answers each question as it comes, until the object goes.
    void Serve();
    // On the object's thread: hands on `undoable` unless its question has been overtaken.
    void Deliver(std::uint64_t generation, bool undoable);

    Reader reader_;
    std::uint64_t generation_ = 0;  // of the question asked last; the object's thread alone
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Question> waiting_;  // under mutex_
    bool quit_ = false;                // under mutex_
    std::thread thread_;
};

}  // namespace tarnwick
