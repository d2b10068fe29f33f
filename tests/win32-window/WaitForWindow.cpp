// Waits until the main window of tarnwick.exe is on the screen, then writes where its client
// area starts, in screen pixels ("X Y"). With --log it writes the lines of the window's log
// instead, and with --close it then closes the window as its close box does. Exit status 1 when
// the window has not come within the time.
//   tarnwick_wait_for_window SECONDS [--log] [--close]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMemo1Id = 101;

// The log's text, asked of the other process's edit control.
bool PrintLog(HWND window) {
    const HWND memo = ::GetDlgItem(window, kMemo1Id);
    DWORD_PTR length = 0;
    if (memo == nullptr ||
        !::SendMessageTimeoutA(memo, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 120000, &length)) {
        return false;
    }
    std::vector<char> text(length + 1);
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutA(memo, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_NORMAL, 120000, &got)) {
        return false;
    }
    std::fwrite(text.data(), 1, got, stdout);
    std::fputs("\n", stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    bool log = false;
    bool close = false;
    for (int i = 2; i < argc; ++i) {
        log = log || std::strcmp(argv[i], "--log") == 0;
        close = close || std::strcmp(argv[i], "--close") == 0;
    }
    for (int waited = 0; waited < seconds * 10; ++waited) {
        const HWND window = ::FindWindowA("TForm1", "Tarnwick");
        if (window != nullptr && ::IsWindowVisible(window)) {
            if (log) {
                if (!PrintLog(window)) {
                    return 1;
                }
            } else {
                POINT origin{0, 0};
                ::ClientToScreen(window, &origin);
                std::printf("%ld %ld\n", origin.x, origin.y);
            }
            std::fflush(stdout);
            if (close) {
                ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        }
        ::Sleep(100);
    }
    return 1;
}
