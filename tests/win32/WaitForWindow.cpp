// Waits until the main window of tarnwick.exe is on the screen, then writes where its client
// area starts, in screen pixels ("X Y"). Exit status 1 when it has not come within the time.
//   tarnwick_wait_for_window SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    for (int waited = 0; waited < seconds * 10; ++waited) {
        const HWND window = ::FindWindowA("TForm1", "Tarnwick");
        if (window != nullptr && ::IsWindowVisible(window)) {
            POINT origin{0, 0};
            ::ClientToScreen(window, &origin);
            std::printf("%ld %ld\n", origin.x, origin.y);
            return 0;
        }
        ::Sleep(100);
    }
    return 1;
}
