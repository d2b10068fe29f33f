#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "app/MainForm.h"
#include "app/RunBar.h"
#include "app/UndoQuestion.h"
#include "app/qt/LogView.h"
#include "app/qt/MemoLog.h"
#include "app/qt/OverviewStrip.h"
#include "app/qt/PassWorker.h"
#include "base/AnsiString.h"
#include "ui_TForm1.h"

class QShortcut;
class QThread;

namespace tarnwick {

class TApplication;

// TForm1, the tool's main window: the log Memo1, under it the overview of the last run Overview,
// and under that the panel Panel1 with the buttons Button1 ("Recover"), ChooseButton ("Choose
// storage…") and StopButton ("Stop"), the progress bar ProgressBar and UndoButton ("Undo last
// pass", also Ctrl+Z), and CheckButton ("Check", also Ctrl+K; before Recover in the tab order),
// built from the layout in TForm1.ui (Memo1 the activity log, Panel1 the row of buttons, Button1
// the one that starts a repair pass). A pass, and an undo, runs on a thread of its own, so that
// the window stays responsive; its lines reach the log in batches. When a run ends, the overview
// counts its folders (an undo's files) of each kind; choosing an entry shows only the lines of that
// kind of the last run, "All" every line. A run's start and a storage's choice empty the overview
// and show every line again. The window's thread never reads a journal: whether Undo has a pass to
// take up is asked on a thread of its own (UndoQuestion), Undo staying grey until the answer comes,
// and told at its end by each run. A folder dropped on the window is chosen as the storage too,
// and the storage chosen last is remembered in the user's settings (QSettings, organisation and
// application "tarnwick"). The settings, the greeting and the storage rule are MainForm's; the
// window adds the controls and the threads.
// For a screen reader every control has a name and a description (the buttons' tooltips), the
// log reads as the text "Activity log" (LogViewAccessible), and the tab order is the reading
// order: the log, the overview's entries, then the buttons from left to right.
class TForm1 : public QWidget, private Ui::TForm1 {
    Q_OBJECT

public:
    // Asks the user for the file to save the log to; an empty name when they cancel. The system's
    // file dialog unless replaced.
    using SaveFileDialog = std::function<QString(QWidget* parent)>;
    // Asks the user for a folder, starting at `start`; an empty name when they cancel. The
    // system's folder dialog unless replaced.
    using FolderDialog = std::function<QString(QWidget* parent, const QString& start)>;

    // Reads the layout; the settings are empty. `arguments` and `executablePath` are the launch
    // that FormCreate reads. `application` shows the exceptions of the window's handlers.
    TForm1(TApplication& application, std::vector<AnsiString> arguments, AnsiString executablePath);
    ~TForm1() override;

    // The creation event, fired once the window is built: runs FormCreate. An exception that
    // leaves it is shown, and the window opens with the log and the settings as far as it got.
    void AfterConstruction();

    const AnsiString& RootPath() const { return form_.RootPath(); }
    const AnsiString& FileMask() const { return form_.FileMask(); }

    // Replaces what reads the journals when the window asks whether Undo has a pass to take
    // up, from the next question on, as tests do; it runs on the question's thread.
    void SetUndoReader(UndoQuestion::Reader reader) { undoQuestion_.SetReader(std::move(reader)); }

    // Replaces the file dialog of "Save log as…", as tests do.
    void SetSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }
    // Replaces the folder dialog of "Choose storage…", as tests do.
    void SetFolderDialog(FolderDialog dialog) { folderDialog_ = std::move(dialog); }

    // Whether a recovery pass or an undo is running.
    bool PassRunning() const { return passThread_ != nullptr; }
    // The shortest time between two batches of a running pass (a tenth of a second unless
    // changed), and what the pass's thread is told after each folder; for tests.
    void SetPassBatching(std::chrono::milliseconds interval, PassWorker::FolderObserver observer) {
        batchInterval_ = interval;
        folderObserver_ = std::move(observer);
    }

protected:
    // A folder from a file manager is accepted; anything else is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    // A dropped folder becomes the storage, as if chosen with "Choose storage…".
    void dropEvent(QDropEvent* event) override;
    // During a pass the window stops it and closes when it has ended.
    void closeEvent(QCloseEvent* event) override;

    // The creation handler: the settings from the launch and the greeting in the log.
    virtual void FormCreate();

private:
    // The click handler of Button1: starts one recovery pass on a thread of its own, unless one
    // runs or no storage is known.
    void Button1Click();
    // The click handler of UndoButton, and Ctrl+Z: starts the undo of the last pass on a thread of
    // its own, unless a pass or an undo runs or the storage's journal has no pass to undo.
    void UndoClick();
    // The click handler of CheckButton, and Ctrl+K: starts a dry run of Recover on a thread of its
    // own, which changes nothing, unless a run is going on or no storage is known.
    void CheckClick();
    // Starts `worker` on a thread of its own, with the controls of a running pass; `undo` tells
    // that it runs an undo, which cannot be stopped. `starter` is the button whose click it is.
    void StartWorker(PassWorker* worker, bool undo, QWidget* starter);
    // Disables UndoButton and asks, off the window's thread, whether the storage's journal has a
    // pass to undo; UndoAnswered enables it when it has.
    void UpdateUndoButton();
    // The answer to the question of `generation`, come to the window's thread: taken unless a
    // run or a storage came since.
    void UndoAnswered(UndoQuestion::Generation generation, bool undoable);
    // The overview's entry of `kind` was chosen: the log shows only the last run's lines of
    // that kind, or every line for OverviewStrip::kAll.
    void ShowOverviewKind(int kind);
    // The click handler of StopButton, and Escape during a pass: the pass ends after the folder in
    // hand.
    void StopClick();
    // A batch of the running pass: its lines go to the log, its count to the progress bar.
    void ShowBatch(const LogBatch& batch);
    // The end of the pass or the undo: the controls as they were, and the exception that ended it
    // shown.
    void PassFinished(std::exception_ptr failure, bool undoable);
    // Enables the controls for a running pass or for none.
    void SetPassControls(bool running);
    // Gives the progress bar the text it draws ("12 of 300 folders") as its accessible name, so
    // that a screen reader says what the eye sees; "Progress" while it draws none.
    void NameProgress();
    // Draws bar_ on ProgressBar.
    void ShowBar();

    // The click handler of ChooseButton: the folder dialog, and the folder picked becomes the
    // storage.
    void ChooseStorageClick();
    // Makes `folder` the storage, remembers it, empties the bar and gives Recover the focus.
    void ChooseStorage(const QString& folder);

    // The log's context menu: the box's own entries and "Save log as…", which reads "Save shown
    // lines as…" while the overview shows some lines alone.
    void ShowLogMenu(const QPoint& position);
    // Writes the lines the log shows, one line feed after each line, to a file the user picks.
    // Raises Exception "Unable to write to %s" when the file cannot be written; it then stays as
    // it was.
    void SaveLogAs();

    // Builds the window and its controls from the layout, and returns the log box.
    static LogView* ReadLayout(TForm1& form);

    TApplication& application_;
    const std::vector<AnsiString> arguments_;
    const AnsiString executablePath_;
    MemoLog log_;
    MainForm form_;
    SaveFileDialog saveFileDialog_;
    FolderDialog folderDialog_;
    QShortcut* escape_ = nullptr;
    QThread* passThread_ = nullptr;  // the running pass's thread; none between passes
    std::atomic<bool> stopRequested_{false};
    // Held by the run while it may read stopRequested_ (PassWorker::SetRunLock).
    std::mutex runLock_;
    bool undoRunning_ = false;  // the running worker is an undo
    bool undoable_ = false;     // the storage's journal has a pass to undo, as last told
    bool closeAfterPass_ = false;
    // The button that started the running pass, which gets the focus back at its end when a
    // button of the panel had it at the start.
    QWidget* focusBack_ = nullptr;
    QWidget* starter_ = nullptr;  // the button whose click started the running run
    // The kinds the running or last run counted so far, as its last batch told them.
    OverviewCounts overview_{};
    bool overviewDryRun_ = false;
    int runFirstLine_ = 0;  // the log's first line of the running or last run
    RunBar bar_;
    std::chrono::milliseconds batchInterval_{100};
    PassWorker::FolderObserver folderObserver_;
    // Last, so that it goes first: its thread is waited for while the window is still whole.
    UndoQuestion undoQuestion_;
};

}  // namespace tarnwick
