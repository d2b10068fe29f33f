/*
 * Runs the window's thread: it takes messages from the queue, sends them through Dispatch, and
 * shows exceptions that handlers let out. Run and ProcessMessages share Dispatch, so keys work
 * alike in both. FormDestroyed posts the quit message when the main window goes, and that ends
 * Run.
 */
#include "app/win32/TApplication.h"

#include <objbase.h>

#include <exception>

#include "app/EventHandler.h"

namespace tarnwick {

namespace {

constexpr int kIconResource = 1;

HICON LoadProgramIcon(int metricX, int metricY) {
    return static_cast<HICON>(
        ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                     ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
}

}  // namespace

TApplication::TApplication()
    : largeIcon_(LoadProgramIcon(SM_CXICON, SM_CYICON)),
      smallIcon_(LoadProgramIcon(SM_CXSMICON, SM_CYSMICON)),
      display_([this](const AnsiString& text) { ShowMessageBox(text); }) {
    // The folder picker and the save dialog are COM objects of the window's thread.
    com_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

TApplication::~TApplication() {
    // Only a successful CoInitializeEx, S_FALSE included, is to be matched by CoUninitialize.
    if (com_) {
        ::CoUninitialize();
    }
}

void TApplication::FormDestroyed(HWND form) {
    // Without the null test, a null handle would equal an unset mainForm_ and post a quit message.
    if (form != nullptr && form == mainForm_) {
        mainForm_ = nullptr;
        ::PostQuitMessage(0);
    }
}

void TApplication::Dispatch(MSG& message) {
    // Tab, Enter, Space and Escape as in a dialog, for the window that the message is for.
    const HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Tried before IsDialogMessageA, which dispatches the messages it processes; a key it took
    // would not reach the table afterwards.
    if (root != nullptr && root == acceleratorWindow_ && accelerators_ != nullptr &&
        ::TranslateAcceleratorA(root, accelerators_, &message)) {
        return;
    }
    if (root != nullptr && ::IsDialogMessageA(root, &message)) {
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    ::ShowWindow(mainForm_, SW_SHOWNORMAL);
    ::UpdateWindow(mainForm_);
    MSG message;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        Dispatch(message);
    }
}

void TApplication::ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for Run, which ends on it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
    // The lambda looks display_ up when an exception is shown, so a display set meanwhile is used.
    RunEventHandler(handler, [this](const AnsiString& text) { display_(text); });
}

void TApplication::ShowException(std::exception_ptr exception) {
    // Rethrown inside a handler, it takes the same path to the display as one thrown there; the
    // pointer must not be null.
    HandleEvent([&] { std::rethrow_exception(exception); });
}

void TApplication::ShowMessageBox(const AnsiString& text) const {
    const HWND owner = ::IsWindow(mainForm_) ? mainForm_ : nullptr;
    ::MessageBoxA(owner, text.c_str(), title_.c_str(),
                  MB_ICONSTOP | MB_OK | (owner == nullptr ? MB_TASKMODAL : 0));
}

}  // namespace tarnwick
