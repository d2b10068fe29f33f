#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace tarnwick {

// The application object of the window program, over the running QApplication: it gives the
// program its title and icon, creates the main window, runs the message loop, and shows every
// exception that reaches it.
class TApplication {
public:
    // What shows an exception's text to the user; the modal message box unless replaced.
    using ExceptionDisplay = std::function<void(const QString& text)>;

    // Sets the application title and icon. A QApplication must be running.
    TApplication();

    // Constructs a window of class `Form` with this object as its owner, then fires its creation
    // event (Form::AfterConstruction). A constructor never runs the creation handler itself, so
    // the handler always meets a completely built window. Lets through what the constructor
    // raises, and then no window exists.
    template <class Form, class... Args>
    std::unique_ptr<Form> CreateForm(Args&&... args) {
        auto form = std::make_unique<Form>(*this, std::forward<Args>(args)...);
        form->AfterConstruction();
        return form;
    }

    // Runs the message loop until the main window is closed.
    void Run();

    // Runs `handler`, one of the program's event handlers. An exception that leaves it ends it,
    // is shown, and goes no further: Qt cannot carry exceptions through its own frames.
    void HandleEvent(const std::function<void()>& handler);

    // Shows `exception` in the display: its message, with "." appended by the usual rule; no
    // text for an exception outside the Exception family.
    void ShowException(std::exception_ptr exception);

    // Replaces the message box, as tests do.
    void SetExceptionDisplay(ExceptionDisplay display);

    // The modal message box of the exception display: the application title as caption, the
    // stop icon and a single OK button. The program's other windows take no input meanwhile.
    static void ShowMessageBox(const QString& text);

private:
    ExceptionDisplay display_ = ShowMessageBox;
};

}  // namespace tarnwick
