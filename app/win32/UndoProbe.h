#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// Asks whether a storage has a pass to undo on a thread of its own, so that the window's thread
// never reads a journal, however slow the disk. Each question carries a generation number, which
// comes back with its answer: the window takes only the answer to its latest question.
class UndoProbe {
public:
    // Whether the storage at `rootPath` has a pass that an undo would take up; called on the
    // probe's thread. An exception counts as yes: the undo then says what is wrong.
    using Question = std::function<bool(const AnsiString& rootPath)>;

    // Each answer is posted to the window of Ask as `message`, with the question's generation
    // as wParam and the answer (0 or 1) as lParam.
    UndoProbe(UINT message, Question question);
    // Waits for every question still being answered; an answer that comes after the window is
    // gone is not delivered.
    ~UndoProbe();
    UndoProbe(const UndoProbe&) = delete;
    UndoProbe& operator=(const UndoProbe&) = delete;

    // Replaces the question for the questions asked from now on, as tests do.
    void SetQuestion(Question question) { question_ = std::move(question); }

    // Starts answering for `rootPath` on a thread of its own; the answer goes to `window`.
    // Raises std::system_error when no thread can be started.
    void Ask(HWND window, const AnsiString& rootPath, WPARAM generation);
    // On the window's thread, once the answer of `generation` has come: its thread, which has
    // nothing left to do, is joined.
    void Answered(WPARAM generation);
    // How many answers are still to come.
    std::size_t Asking() const { return asked_.size(); }

private:
    struct Asked {
        WPARAM generation;
        std::thread thread;
    };

    UINT message_;
    Question question_;
    std::vector<Asked> asked_;
};

}  // namespace tarnwick
