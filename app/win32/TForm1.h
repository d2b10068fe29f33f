#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/win32/MemoLog.h"
#include "app/win32/PassThread.h"
#include "platform/AnsiString.h"

namespace tarnwick {

class TApplication;

// The main window: the log Memo1 (the system's edit control) above the panel Panel1 with the
// buttons Button1 ("Recover") and Button3 ("Stop"), the progress bar ProgressBar1 and the button
// Button4 ("Undo last pass"), built from the stored layout in TForm1.cpp. A pass, or an undo,
// runs on a thread of its own, so that the window stays responsive; its lines reach the log in
// batches. The settings and the greeting are MainForm's.
class TForm1 {
public:
    // Control identifiers, by which the controls are found in their parents.
    static constexpr int Memo1Id = 101;
    static constexpr int Panel1Id = 102;
    static constexpr int Button1Id = 103;
    static constexpr int Button3Id = 104;
    static constexpr int ProgressBar1Id = 105;
    static constexpr int Button4Id = 106;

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

    // Whether a recovery pass or an undo is running: from the click until its end has been
    // shown.
    bool PassRunning() const { return pass_ != nullptr; }
    // The shortest time between two batches of a running pass (a tenth of a second unless
    // changed), and what the pass's thread is told after each folder; for tests.
    void SetPassBatching(std::chrono::milliseconds interval, PassThread::FolderObserver observer) {
        batchInterval_ = interval;
        folderObserver_ = std::move(observer);
    }

protected:
    // The creation handler: the settings from the launch and the greeting in the log.
    virtual void FormCreate();

private:
    // The click handler of Button1: starts one recovery pass on a thread of its own, unless one
    // runs.
    void Button1Click();
    // The click handler of Button3, and Escape during a pass: the pass ends after the folder in
    // hand.
    void Button3Click();
    // The click handler of Button4: starts the undo of the storage's last pass on a thread of
    // its own, unless a run is going on or the journal holds no pass to undo.
    void Button4Click();
    // Starts `undo` or a pass on a thread of its own and sets the controls for it.
    void StartRun(bool undo);
    // What the running pass has handed over: its lines go to the log, its count to the progress
    // bar; at its end the controls are as they were and the exception that ended it is shown.
    void ShowPassBatch();
    // Enables the controls for a running pass or for none.
    void SetPassControls(bool running);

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
    HWND Button3 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND Button4 = nullptr;
    HWND focused_ = nullptr;  // the control that has the focus while the window is active
    MemoLog log_;
    MainForm form_;
    std::atomic<bool> stopRequested_{false};
    std::unique_ptr<PassThread> pass_;  // the running pass or undo; none between them
    bool undoRunning_ = false;          // pass_ is an undo
    bool undoable_ = false;             // the storage's journal has a pass to undo
    bool closeAfterPass_ = false;
    HWND focusBack_ = nullptr;  // the button that had the focus when a run began
    std::chrono::milliseconds batchInterval_{100};
    PassThread::FolderObserver folderObserver_;
};

}  // namespace tarnwick
