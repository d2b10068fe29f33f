#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/MainForm.h"
#include "app/qt/MemoLog.h"
#include "platform/AnsiString.h"
#include "ui_TForm1.h"

namespace tarnwick {

class TApplication;

// The main window: the log Memo1 above the panel Panel1 with the button Button1 ("Recover"),
// built from the layout in TForm1.ui. All it does beyond showing them is forwarded to MainForm.
class TForm1 : public QWidget, private Ui::TForm1 {
    Q_OBJECT

public:
    // Asks the user for the file to save the log to; an empty name when they cancel. The system's
    // file dialog unless replaced.
    using SaveFileDialog = std::function<QString(QWidget* parent)>;

    // Reads the layout; the settings are empty. `arguments` and `executablePath` are the launch
    // that FormCreate reads. `application` shows the exceptions of the window's handlers.
    TForm1(TApplication& application, std::vector<AnsiString> arguments, AnsiString executablePath);
    ~TForm1() override;

    // The creation event, fired once the window is built: runs FormCreate. An exception that
    // leaves it is shown, and the window opens with the log and the settings as far as it got.
    void AfterConstruction();

    const AnsiString& RootPath() const { return form_.RootPath(); }
    const AnsiString& FileMask() const { return form_.FileMask(); }

    // Replaces the file dialog of "Save log as…", as tests do.
    void SetSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }

protected:
    // The creation handler: the settings from the launch and the greeting in the log.
    virtual void FormCreate();

private:
    // The click handler of Button1: one recovery pass, its lines shown when it ends.
    void Button1Click();

    // The log's context menu: the box's own entries and "Save log as…".
    void ShowLogMenu(const QPoint& position);
    // Writes the log's text, one line feed after each line, to a file the user picks. Raises
    // Exception "Unable to write to %s" when the file cannot be written; it then stays as it was.
    void SaveLogAs();

    // Builds the window and its controls from the layout, and returns the log box.
    static QPlainTextEdit* ReadLayout(TForm1& form);

    TApplication& application_;
    const std::vector<AnsiString> arguments_;
    const AnsiString executablePath_;
    MemoLog log_;
    MainForm form_;
    SaveFileDialog saveFileDialog_;
};

}  // namespace tarnwick
