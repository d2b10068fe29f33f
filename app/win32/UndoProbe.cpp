#include "app/win32/UndoProbe.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

UndoProbe::UndoProbe(UINT message, Question question)
    : message_(message), question_(std::move(question)) {}

UndoProbe::~UndoProbe() {
    for (Asked& asked : asked_) {
        asked.thread.join();
    }
}

void UndoProbe::Ask(HWND window, const AnsiString& rootPath, WPARAM generation) {
    // Room first, so that a thread once started is always kept to be joined.
    asked_.reserve(asked_.size() + 1);
    // The thread gets copies of its own: the window may change its storage meanwhile.
    std::thread thread([window, message = message_, question = question_, rootPath, generation] {
        bool answer = true;
        try {
            answer = question(rootPath);
        } catch (...) {
            // A journal folder that cannot be read leaves Undo to say what is wrong.
        }
        // A window that is gone takes no message.
        ::PostMessageA(window, message, generation, answer ? 1 : 0);
    });
    asked_.push_back({generation, std::move(thread)});
}

void UndoProbe::Answered(WPARAM generation) {
    const auto asked = std::find_if(asked_.begin(), asked_.end(), [generation](const Asked& a) {
        return a.generation == generation;
    });
    if (asked == asked_.end()) {
        return;
    }
    asked->thread.join();
    asked_.erase(asked);
}

}  // namespace tarnwick
