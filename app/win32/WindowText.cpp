#include "app/win32/WindowText.h"

#include <string_view>
#include <vector>

#include "platform/windows/WideText.h"

namespace tarnwick {

AnsiString WindowText(HWND window) {
    // Read as UTF-16 and converted exactly: the "A" call would put best-fit look-alikes in the
    // place of what the code page cannot hold.
    const int length = ::GetWindowTextLengthW(window);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    const int got = ::GetWindowTextW(window, buffer.data(), length + 1);
    const std::wstring_view text(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
    return TextFromWide(text).value_or(EscapedText(text));
}

}  // namespace tarnwick
