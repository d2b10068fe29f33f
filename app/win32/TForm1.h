#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/win32/MemoLog.h"
#include "platform/AnsiString.h"

namespace tarnwick {

class TApplication;

// The main window: the log Memo1 (the system's edit control) above the panel Panel1 with the
// button Button1 ("Recover"), built from the stored layout in TForm1.cpp. All it does beyond
// showing them is forwarded to MainForm.
class TForm1 {
public:
    // Control identifiers, by which the controls are found in their parents.
    static constexpr int Memo1Id = 101;
    static constexpr int Panel1Id = 102;
    static constexpr int Button1Id = 103;

    // Builds the window and its controls from the layout, hidden; the settings are empty.
    // `arguments` and `executablePath` are the launch that FormCreate reads. `application`
    // shows the exceptions of the window's handlers. Raises Exception when the system cannot
    // create the window.
    TForm1(TApplication& application, std::vector<AnsiString> arguments, AnsiString executablePath);
    virtual ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The creation event, fired once the window is built: runs FormCreate. An exception that
    // leaves it is shown, and the window opens with the log and the settings as far as it got.
    void AfterConstruction();

    HWND Handle() const { return handle_; }

    const AnsiString& RootPath() const { return form_.RootPath(); }
    const AnsiString& FileMask() const { return form_.FileMask(); }

protected:
    // The creation handler: the settings from the launch and the greeting in the log.
    virtual void FormCreate();

private:
    // The click handler of Button1: one recovery pass, its lines shown when it ends.
    void Button1Click();

    // Builds the window and its controls from the layout, and returns the log control.
    static HWND ReadLayout(TForm1& form);
    static HWND BuildWindow(TForm1& form, HINSTANCE instance);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
    static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TApplication& application_;
    const std::vector<AnsiString> arguments_;
    const AnsiString executablePath_;
    HFONT font_ = nullptr;
    HWND handle_ = nullptr;
    HWND Memo1 = nullptr;
    HWND Panel1 = nullptr;
    HWND Button1 = nullptr;
    HWND focused_ = nullptr;  // the control that has the focus while the window is active
    MemoLog log_;
    MainForm form_;
};

}  // namespace tarnwick
