#pragma once

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/RunBar.h"
#include "app/RunOverview.h"
#include "app/UndoQuestion.h"
#include "app/win32/MemoLog.h"
#include "app/win32/PassThread.h"
#include "app/win32/RememberedStorage.h"
#include "base/AnsiString.h"

namespace tarnwick {

class TApplication;

// TForm1, the tool's main window: the log Memo1 (the system's edit control); under it the overview
// strip Overview, with an entry "All" and one for each kind of result of the last run, which
// shows only the lines of that kind in the log; under that the panel Panel1 with the buttons
// Button1 ("Recover"), ChooseButton ("Choose storage…", also Ctrl+O) and StopButton ("Stop", also
// Escape), the progress bar ProgressBar and the button UndoButton ("Undo last pass", also Ctrl+Z),
// and the button CheckButton ("Check", also Ctrl+K; before Recover in the tab order), built from
// the stored layout in TForm1.cpp. A pass, or an undo, runs on a thread of its own, so that the
// window stays responsive; its lines reach the log in batches. A folder dropped from Explorer is
// chosen as the storage too, and the storage chosen last is remembered for the user
// (RememberedStorage). Ctrl+Q and Ctrl+W close the window, as Alt+F4 does; the log's context menu
// has Copy, Select All and "Save log as…" ("Save shown lines as…" while the overview shows the
// lines of one kind alone). Whether the storage has a pass to undo is asked on a thread of its own
// too (UndoQuestion): the window's thread never reads a journal. The settings, the greeting and the
// storage rule are MainForm's; the window adds the controls and the threads.
class TForm1 {
public:
    // Asks the user for a folder, starting at `start`; empty when they cancel. The system's
    // folder picker unless replaced.
    using FolderDialog = std::function<AnsiString(HWND owner, const AnsiString& start)>;
    // Asks the user for the file to save the log to; empty when they cancel. The system's save
    // dialog unless replaced.
    using SaveFileDialog = std::function<AnsiString(HWND owner)>;
    // Shows the popup `menu` at the screen point `at` and gives the command picked, 0 for none.
    // The system's popup menu unless replaced.
    using PopupMenu = std::function<UINT(HWND owner, HMENU menu, POINT at)>;

    // Control identifiers, by which the controls are found in their parents.
    static constexpr int Memo1Id = 101;
    static constexpr int Panel1Id = 102;
    static constexpr int Button1Id = 103;
    static constexpr int StopButtonId = 104;
    static constexpr int ProgressBarId = 105;
    static constexpr int UndoButtonId = 106;
    static constexpr int ChooseButtonId = 107;
    static constexpr int CheckButtonId = 108;
    static constexpr int OverviewId = 109;
    // The overview's entries, children of Overview in their order: "All" first, then one for each
    // kind that the last run had.
    static constexpr int OverviewEntryId = 300;
    // The commands of the log's context menu.
    static constexpr UINT CopyCommand = 1;
    static constexpr UINT SelectAllCommand = 2;
    static constexpr UINT SaveLogCommand = 3;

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

    // Replaces the folder picker of "Choose storage…", as tests do.
    void SetFolderDialog(FolderDialog dialog) { folderDialog_ = std::move(dialog); }
    // Replaces the save dialog of "Save log as…", as tests do.
    void SetSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }
    // Replaces the popup menu of the log, as tests do.
    void SetPopupMenu(PopupMenu menu) { popupMenu_ = std::move(menu); }
    // Replaces what reads, on a thread of its own, whether a storage has a pass to undo
    // (tarnwick::HasPassToUndo), for the questions asked from now on, as tests do.
    void SetUndoQuestion(UndoQuestion::Reader reader) { probe_.SetReader(std::move(reader)); }
    // How many of those questions are in hand or waiting (UndoQuestion::Asking); for tests.
    std::size_t AskingForUndo() const { return probe_.Asking(); }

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
    // runs or no storage is known.
    void Button1Click();
    // The click handler of ChooseButton, and Ctrl+O: the folder picker, and the folder picked
    // becomes the storage; nothing during a run.
    void ChooseStorageClick();
    // Makes `folder` the storage, remembers it, empties the bar and gives Recover the focus.
    void ChooseStorage(const AnsiString& folder);
    // What Explorer dropped on the window: one folder becomes the storage, as if chosen;
    // anything else, and anything during a run, is refused. Releases `drop`.
    void DropFiles(HDROP drop);
    // The log's context menu at the screen point `at` (-1, -1 from the keyboard): Copy, Select
    // All and "Save log as…".
    void ShowLogMenu(POINT at);
    // Writes the log's text, CR LF after each line, to a file the user picks, all at once. Raises
    // Exception "Unable to write to %s: <reason>" when it cannot; the file then stays as it was.
    void SaveLogAs();
    // Disables UndoButton and asks, on a thread of its own, whether the storage's journal has a
    // pass to undo; the answer enables it (UndoAnswered).
    void UpdateUndoButton();
    // The answer of the question of `generation`: taken unless a later question, or a run, has
    // come since, which knows better.
    void UndoAnswered(UndoQuestion::Generation generation, bool undoable);
    // The click handler of StopButton, and Escape during a pass: the pass ends after the folder in
    // hand.
    void StopClick();
    // The click handler of UndoButton: starts the undo of the storage's last pass on a thread of
    // its own, unless a run is going on or the journal holds no pass to undo.
    void UndoClick();
    // The click handler of CheckButton, and Ctrl+K: starts a dry run of Recover on a thread of its
    // own, which changes nothing, unless a run is going on or no storage is known.
    void CheckClick();
    // Starts `undo`, a pass or (with `check`) a dry run on a thread of its own and sets the
    // controls for it. `starter` is the button whose click it is.
    void StartRun(bool undo, bool check, HWND starter);
    // What the running pass has handed over: its lines go to the log, its count to the progress
    // bar; at its end the controls are as they were and the exception that ended it is shown.
    void ShowPassBatch();
    // Enables the controls for a running pass or for none.
    void SetPassControls(bool running);
    // Fills the overview strip with "All", checked, and an entry for each kind of `last`, the
    // last batch of a run, and shows every line of the log.
    void ShowOverview(const LogBatch& last);
    // Empties the overview strip and shows every line of the log.
    void EmptyOverview();
    // The overview's entry `index` is chosen: the log shows only its kind's lines, or all of
    // them for "All".
    void ChooseOverviewEntry(std::size_t index);
    // Draws bar_ on ProgressBar: its count, its text (the bar's window text, drawn over it),
    // and the marquee while it is busy.
    void ShowBar();

    // Builds the window and its controls from the layout, and returns the log control.
    static HWND ReadLayout(TForm1& form);
    static HWND BuildWindow(TForm1& form, HINSTANCE instance);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
    static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EntryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TApplication& application_;
    const std::vector<AnsiString> arguments_;
    const AnsiString executablePath_;
    HFONT font_ = nullptr;
    HWND handle_ = nullptr;
    HWND Memo1 = nullptr;    // the activity log
    HWND Panel1 = nullptr;   // the row of buttons and the progress bar under the log
    HWND Button1 = nullptr;  // Recover: starts a repair pass
    HWND ChooseButton = nullptr;
    HWND StopButton = nullptr;
    HWND ProgressBar = nullptr;
    HWND UndoButton = nullptr;
    HWND CheckButton = nullptr;
    HWND Overview = nullptr;
    // The overview's entries, "All" first, with the kind of each; none for "All".
    struct OverviewButton {
        HWND window;
        std::optional<OverviewKind> kind;
    };
    std::vector<OverviewButton> overview_;
    HWND tooltips_ = nullptr;        // the tooltips of the window's buttons and entries
    HWND starter_ = nullptr;         // the button whose click started the running run
    HWND focused_ = nullptr;         // the control that has the focus while the window is active
    HACCEL accelerators_ = nullptr;  // Ctrl+K, Ctrl+O, Ctrl+Z, Ctrl+Q and Ctrl+W
    MemoLog log_;
    MainForm form_;
    RememberedStorage remembered_;
    FolderDialog folderDialog_;
    SaveFileDialog saveFileDialog_;
    PopupMenu popupMenu_;
    std::atomic<bool> stopRequested_{false};
    std::unique_ptr<PassThread> pass_;  // the running pass or undo; none between them
    bool undoRunning_ = false;          // pass_ is an undo
    bool undoable_ = false;             // the storage's journal has a pass to undo
    bool closeAfterPass_ = false;
    // The button that started the running run, which gets the focus back at its end when a
    // button of the panel had it at the start.
    HWND focusBack_ = nullptr;
    RunBar bar_;
    std::chrono::milliseconds batchInterval_{100};
    PassThread::FolderObserver folderObserver_;
    std::size_t runFirstLine_ = 0;  // the log's first line of the running or last run
    UndoQuestion probe_;            // last: its thread, which posts to the window, ends first
};

}  // namespace tarnwick
