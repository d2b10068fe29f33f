#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/AnsiString.h"

namespace tarnwick {

// The application object of the Windows program: it holds the application title and icon,
// creates the main window, runs the message loop with a window's keys and dialog navigation (Tab,
// Enter, Space), and shows every exception that reaches it. The program has one; it runs on the
// thread that created it, which it makes a single-threaded COM apartment for the system's
// dialogs.
class TApplication {
public:
    // What shows an exception's text to the user; the modal message box unless replaced.
    using ExceptionDisplay = std::function<void(const AnsiString& text)>;

    // Ready for use; nothing visible happens. The icon is the program's icon resource 1, none
    // where the program has none.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The caption of every message box that the application shows.
    void SetTitle(AnsiString title) { title_ = std::move(title); }
    const AnsiString& Title() const { return title_; }

    // The program's icon at the system's large and small icon sizes; null where it has none.
    HICON LargeIcon() const { return largeIcon_; }
    HICON SmallIcon() const { return smallIcon_; }

    // Constructs a window of class `Form` with this object as its owner, then fires its creation
    // event (Form::AfterConstruction). The first window created is the main window. Lets through
    // what the constructor raises, and then no window exists.
    template <class Form, class... Args>
    std::unique_ptr<Form> CreateForm(Args&&... args) {
        auto form = std::make_unique<Form>(*this, std::forward<Args>(args)...);
        if (mainForm_ == nullptr) {
            mainForm_ = form->Handle();
        }
        form->AfterConstruction();
        return form;
    }

    // The main window; null before one is created and after it is destroyed.
    HWND MainForm() const { return mainForm_; }
    // Called by a window that is being destroyed; the main window's end ends the message loop.
    void FormDestroyed(HWND form);

    // The keys of `window` (an accelerator table that the window owns), translated for every
    // message to it or its controls before dialog navigation, in place of another window's.
    void SetAccelerators(HWND window, HACCEL accelerators) {
        acceleratorWindow_ = window;
        accelerators_ = accelerators;
    }
    // Called by a window that goes before it destroys `accelerators`: they are no longer used.
    void ForgetAccelerators(HACCEL accelerators) {
        if (accelerators == accelerators_) {
            SetAccelerators(nullptr, nullptr);
        }
    }

    // Shows the main window and fetches and dispatches messages until it is closed.
    void Run();
    // Dispatches the messages that are waiting, as Run does, and returns when none is left.
    void ProcessMessages();

    // Runs `handler`, one of the program's event handlers. An exception that leaves it ends it,
    // is shown, and goes no further: no exception may cross the system's frames that called the
    // window procedure.
    void HandleEvent(const std::function<void()>& handler);

    // Shows `exception` in the display: its message, with "." appended by the usual rule; no
    // text for an exception outside the Exception family.
    void ShowException(std::exception_ptr exception);

    // Replaces the message box, as tests do.
    void SetExceptionDisplay(ExceptionDisplay display) { display_ = std::move(display); }

    // The modal message box of the exception display: the application title as caption, the
    // stop icon and a single OK button, owned by the main window, which takes no input
    // meanwhile.
    void ShowMessageBox(const AnsiString& text) const;

private:
    void Dispatch(MSG& message);

    AnsiString title_;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HWND mainForm_ = nullptr;
    HWND acceleratorWindow_ = nullptr;
    HACCEL accelerators_ = nullptr;
    bool com_ = false;  // this object initialised COM on its thread
    ExceptionDisplay display_;
};

}  // namespace tarnwick
