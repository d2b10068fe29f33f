#include "app/win32/WindowText.h"

#include <vector>

namespace tarnwick {

AnsiString WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int got = ::GetWindowTextA(window, buffer.data(), length + 1);
    return AnsiString(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

}  // namespace tarnwick
