/*
 * Registers the panel's window class once and answers its messages: WindowProc draws the edge,
 * passes control messages up and leaves the rest to the system.
 */
#include "app/win32/TPanel.h"

namespace tarnwick {

namespace {

constexpr const char* kClassName = "TPanel";

}  // namespace

const char* TPanel::ClassName() {
    // Runs once, even under concurrent calls; a failure is kept too, so later calls do not try
    // again.
    static const bool registered = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // Any resize repaints the whole client area; otherwise the old edge would stay inside a
        // grown panel.
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExA(&windowClass) != 0;
    }();
    return registered ? kClassName : "";
}

LRESULT CALLBACK TPanel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window, &paint);
            RECT bounds;
            ::GetClientRect(window, &bounds);
            ::DrawEdge(dc, &bounds, BDR_RAISEDOUTER, BF_RECT);
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_COMMAND:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            // Sent, not posted, because the colour messages need the parent's result: the brush
            // for the control's background.
            return ::SendMessageA(::GetParent(window), message, wParam, lParam);
        default:
            return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tarnwick
