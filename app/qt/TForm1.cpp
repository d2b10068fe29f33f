#include "app/qt/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QThread>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/qt/FocusFrameStyle.h"
#include "app/qt/TApplication.h"
#include "text/Exception.h"
#include "text/Format.h"

namespace tarnwick {

namespace {

// The layout's face exists on Windows only; elsewhere the face that the system gives for
// sans-serif stands in at the same size.
void UseSansSerifWhereMissing(QWidget* widget) {
    QFont font = widget->font();
    if (!QFontDatabase::hasFamily(font.family())) {
        QFont sansSerif(QStringLiteral("sans-serif"));
        sansSerif.setStyleHint(QFont::SansSerif);
        font.setFamilies({QFontInfo(sansSerif).family()});
        widget->setFont(font);
    }
}

QString AskForLogFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save log as"),
                                        QDir::home().filePath(QStringLiteral("tarnwick.log")),
                                        QStringLiteral("Log files (*.log *.txt);;All files (*)"));
}

QString AskForFolder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose storage"), start);
}

// The user's settings of the program: $XDG_CONFIG_HOME/tarnwick/tarnwick.conf.
QSettings UserSettings() {
    return QSettings(QStringLiteral("tarnwick"), QStringLiteral("tarnwick"));
}

const QString kRememberedStorage = QStringLiteral("storage/last");

// The local folder that a drag from a file manager carries: its one URL, when that names an
// existing folder; empty otherwise.
QString DraggedFolder(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return QString();
    }
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
        return QString();
    }
    return url.toLocalFile();
}

}  // namespace

TForm1::TForm1(TApplication& application, std::vector<AnsiString> arguments,
               AnsiString executablePath)
    : application_(application),
      arguments_(std::move(arguments)),
      executablePath_(std::move(executablePath)),
      log_(ReadLayout(*this)),
      form_(log_, [this] { return Button1->text().toStdString(); }),
      saveFileDialog_(AskForLogFile),
      folderDialog_(AskForFolder),
      undoQuestion_([this](UndoQuestion::Generation generation, bool undoable) {
          // On the question's thread: the answer is the window's to take, on its own thread.
          QMetaObject::invokeMethod(
              this, [this, generation, undoable] { UndoAnswered(generation, undoable); },
              Qt::QueuedConnection);
      }) {
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ChooseButton, &QPushButton::clicked, this, &TForm1::ChooseStorageClick);
    connect(StopButton, &QPushButton::clicked, this, &TForm1::StopClick);
    connect(UndoButton, &QPushButton::clicked, this, &TForm1::UndoClick);
    connect(CheckButton, &QPushButton::clicked, this, &TForm1::CheckClick);
    auto* check = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this);
    connect(check, &QShortcut::activated, this, &TForm1::CheckClick);
    // Escape stops a running pass and does nothing otherwise.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &TForm1::StopClick);
    auto* choose = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this);
    connect(choose, &QShortcut::activated, this, &TForm1::ChooseStorageClick);
    auto* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), this);
    connect(undo, &QShortcut::activated, this, &TForm1::UndoClick);
    setAcceptDrops(true);

    // The desktop's usual keys for closing a window, beside Alt+F4 and the close box.
    for (const char* keys : {"Ctrl+Q", "Ctrl+W"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TForm1::ShowLogMenu);
    connect(Overview, &OverviewStrip::Chosen, this, &TForm1::ShowOverviewKind);
}

TForm1::~TForm1() {
    // A window that goes during a pass lets the folder in hand end first.
    if (passThread_ != nullptr) {
        stopRequested_ = true;
        passThread_->quit();
        passThread_->wait();
        const std::lock_guard<std::mutex> ended(runLock_);
    }
}

LogView* TForm1::ReadLayout(TForm1& form) {
    form.setupUi(&form);

    // What a .ui file cannot hold: the frame, the position of a top-level window, and colours
    // that follow the system's palette roles.
    form.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
    form.move(192, 125);

    QPalette window = form.palette();
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    window.setColor(QPalette::WindowText, window.color(QPalette::Text));
    form.setPalette(window);
    form.setAutoFillBackground(true);

    QPalette log = form.Memo1->palette();
    log.setColor(QPalette::Base, log.color(QPalette::ToolTipBase));
    log.setColor(QPalette::Text, log.color(QPalette::ToolTipText));
    form.Memo1->setPalette(log);

    // The keyboard focus on a button is always seen, also on the default button.
    auto* style = new FocusFrameStyle(&form);
    form.Button1->setStyle(style);
    form.ChooseButton->setStyle(style);
    form.StopButton->setStyle(style);
    form.UndoButton->setStyle(style);
    form.CheckButton->setStyle(style);
    form.Overview->SetEntryStyle(style);
    // The overview's entries come between the log and Check in the tab order, as they are read.
    form.Overview->SetTabNeighbours(form.Memo1, form.CheckButton);
    // A drop anywhere on the window chooses the storage; the log takes none for itself.
    form.Memo1->setAcceptDrops(false);

    UseSansSerifWhereMissing(&form);
    UseSansSerifWhereMissing(form.Memo1);

    form.NameProgress();
    form.Memo1->setFocus();
    return form.Memo1;
}

void TForm1::NameProgress() {
    const QString shown = ProgressBar->text();
    const QString name = shown.isEmpty() ? QStringLiteral("Progress") : shown;
    // Each new name is news to a screen reader; the same one again is not.
    if (ProgressBar->accessibleName() != name) {
        ProgressBar->setAccessibleName(name);
    }
}

void TForm1::AfterConstruction() {
    application_.HandleEvent([this] { FormCreate(); });
}

void TForm1::FormCreate() {
    StorageFallback fallback;
    fallback.remembered = UserSettings().value(kRememberedStorage).toString().toStdString();
    fallback.skipInstalledProgramFolder = true;
    bar_.Reset();
    ShowBar();
    form_.FormCreate(arguments_, executablePath_, fallback);
    Button1->setEnabled(form_.HasStorage());
    CheckButton->setEnabled(form_.HasStorage());
    UpdateUndoButton();
}

void TForm1::ShowBar() {
    if (bar_.Busy()) {
        ProgressBar->setRange(0, 0);
        ProgressBar->setFormat(QString());
        NameProgress();
        return;
    }
    // An empty range would animate: a total of none stands still at 0 of 1.
    ProgressBar->setRange(0, std::max(bar_.Total(), 1));
    ProgressBar->setValue(bar_.Done());
    ProgressBar->setFormat(QString::fromStdString(bar_.Text()));
    NameProgress();
}

void TForm1::UpdateUndoButton() {
    // Nothing is known to undo until the question's thread has read the journals.
    undoable_ = false;
    UndoButton->setEnabled(false);
    if (form_.HasStorage()) {
        undoQuestion_.Ask(form_.RootPath());
    } else {
        undoQuestion_.Outdate();
    }
}

void TForm1::UndoAnswered(UndoQuestion::Generation generation, bool undoable) {
    // A storage chosen, or a run started, since the answer was sent knows better.
    if (!undoQuestion_.IsLatest(generation)) {
        return;
    }
    undoable_ = undoable;
    UndoButton->setEnabled(undoable_ && passThread_ == nullptr);
}

void TForm1::ShowOverviewKind(int kind) {
    if (kind == OverviewStrip::kAll) {
        Memo1->ShowAll();
        return;
    }
    std::vector<int> lines = LinesOfKind(Memo1->Kinds(), static_cast<OverviewKind>(kind));
    // The overview counts the last run: lines of the same kind from runs before it stay hidden.
    lines.erase(lines.begin(), std::lower_bound(lines.begin(), lines.end(), runFirstLine_));
    Memo1->ShowOnly(std::move(lines));
}

void TForm1::ChooseStorageClick() {
    if (passThread_ != nullptr) {
        return;
    }
    const QString start =
        form_.HasStorage() ? QString::fromStdString(form_.RootPath()) : QDir::homePath();
    const QString folder = folderDialog_(this, start);
    if (!folder.isEmpty()) {
        ChooseStorage(folder);
    }
}

void TForm1::ChooseStorage(const QString& folder) {
    application_.HandleEvent([this, &folder] {
        // The overview was of a run over the storage before.
        Overview->Clear();
        Memo1->ShowAll();
        form_.ChooseStorage(folder.toStdString());
        bar_.Reset();
        ShowBar();
        Button1->setEnabled(true);
        CheckButton->setEnabled(true);
        // The next key is meant for Recover.
        Button1->setFocus(Qt::OtherFocusReason);
        UpdateUndoButton();
        QSettings settings = UserSettings();
        settings.setValue(kRememberedStorage, QString::fromStdString(form_.RootPath()));
        settings.sync();
    });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // During a pass the storage stays as it is.
    if (passThread_ == nullptr && !DraggedFolder(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString folder = DraggedFolder(event->mimeData());
    if (passThread_ != nullptr || folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ChooseStorage(folder);
}

void TForm1::ShowLogMenu(const QPoint& position) {
    const std::unique_ptr<QMenu> menu(Memo1->createStandardContextMenu());
    menu->addSeparator();
    const QString save = Memo1->Filtered() ? QStringLiteral("Save shown lines as\u2026")
                                           : QStringLiteral("Save log as\u2026");
    connect(menu->addAction(save), &QAction::triggered, this,
            [this] { application_.HandleEvent([this] { SaveLogAs(); }); });
    menu->exec(Memo1->viewport()->mapToGlobal(position));
}

void TForm1::SaveLogAs() {
    const QString path = saveFileDialog_(this);
    if (path.isEmpty()) {
        return;
    }
    // The file is replaced in one step when it is complete, so a failure leaves the old one.
    QSaveFile file(path);
    QString text = Memo1->toPlainText();
    if (!text.isEmpty()) {
        text += QChar('\n');
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw Exception(Format("Unable to write to %s", path.toStdString()));
    }
}

void TForm1::Button1Click() {
    // A click or key that reaches the button during a pass, or without a storage, starts
    // nothing, then or later.
    if (passThread_ != nullptr || !form_.HasStorage()) {
        return;
    }
    const PassSettings settings = form_.RecoverPassSettings(&stopRequested_);
    stopRequested_ = false;
    StartWorker(new PassWorker(settings, batchInterval_, folderObserver_), false, Button1);
}

void TForm1::CheckClick() {
    // As for Recover: nothing during a run, then or later, nor without a storage.
    if (passThread_ != nullptr || !form_.HasStorage()) {
        return;
    }
    const PassSettings settings = form_.CheckPassSettings(&stopRequested_);
    stopRequested_ = false;
    StartWorker(new PassWorker(settings, batchInterval_, folderObserver_), false, CheckButton);
}

void TForm1::UndoClick() {
    // As for Recover: nothing during a run, then or later, nor with no pass to undo.
    if (passThread_ != nullptr || !undoable_) {
        return;
    }
    StartWorker(PassWorker::Undo(form_.RootPath(), batchInterval_, folderObserver_), true,
                UndoButton);
}

void TForm1::StartWorker(PassWorker* worker, bool undo, QWidget* starter) {
    undoRunning_ = undo;
    starter_ = starter;
    // The run tells at its end whether there is a pass to undo; an answer to a question that
    // comes meanwhile is of the time before.
    undoQuestion_.Outdate();
    // The overview shows the run to come once it has ended, and the log every line meanwhile.
    Overview->Clear();
    Memo1->ShowAll();
    overview_ = {};
    overviewDryRun_ = false;
    runFirstLine_ = static_cast<int>(Memo1->Kinds().size());
    passThread_ = new QThread(this);
    worker->SetRunLock(&runLock_);
    worker->moveToThread(passThread_);
    connect(passThread_, &QThread::started, worker, &PassWorker::Run);
    connect(passThread_, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &PassWorker::BatchReady, this, &TForm1::ShowBatch, Qt::QueuedConnection);
    connect(worker, &PassWorker::Finished, this, &TForm1::PassFinished, Qt::QueuedConnection);
    bar_.Start(undo);
    ShowBar();
    SetPassControls(true);
    passThread_->start();
}

void TForm1::StopClick() {
    if (passThread_ != nullptr) {
        stopRequested_ = true;
        StopButton->setEnabled(false);
    }
}

void TForm1::ShowBatch(const LogBatch& batch) {
    application_.HandleEvent([this, &batch] {
        const MemoLog::Batch shown(log_);
        batch.AddTo(log_);
    });
    overview_ = batch.overview;
    overviewDryRun_ = batch.dryRun;
    bar_.Show(batch);
    ShowBar();
}

void TForm1::PassFinished(std::exception_ptr failure, bool undoable) {
    passThread_->quit();
    passThread_->wait();
    {
        const std::lock_guard<std::mutex> ended(runLock_);
    }
    delete passThread_;
    passThread_ = nullptr;
    undoRunning_ = false;
    // A pass that changed files has one to undo now, and an undo may leave one further back.
    undoable_ = undoable && form_.HasStorage();
    bar_.End(failure != nullptr);
    ShowBar();
    Overview->ShowOverview(overview_, overviewDryRun_);
    SetPassControls(false);
    if (failure) {
        application_.ShowException(failure);
    }
    if (closeAfterPass_) {
        closeAfterPass_ = false;
        close();
    }
}

void TForm1::SetPassControls(bool running) {
    if (running) {
        // The focus leaves the buttons that go grey for the log, where keys meant for them do
        // nothing; Stop is no place for a Space meant for Recover. At the end it goes to the
        // button that started the run, where the next key is meant to go.
        QWidget* focus = QApplication::focusWidget();
        if (focus == Button1 || focus == ChooseButton || focus == UndoButton ||
            focus == CheckButton) {
            focusBack_ = starter_;
            Memo1->setFocus();
        } else {
            focusBack_ = nullptr;
        }
    }
    Button1->setEnabled(!running && form_.HasStorage());
    CheckButton->setEnabled(!running && form_.HasStorage());
    ChooseButton->setEnabled(!running);
    StopButton->setEnabled(running && !undoRunning_);
    escape_->setEnabled(running && !undoRunning_);
    UndoButton->setEnabled(!running && undoable_);
    if (!running && focusBack_ != nullptr) {
        if (focusBack_->isEnabled() && Memo1->hasFocus()) {
            focusBack_->setFocus();
        }
        focusBack_ = nullptr;
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (passThread_ != nullptr) {
        // An undo cannot be stopped halfway: it puts back all of a pass or says what it left.
        if (undoRunning_ && !closeAfterPass_) {
            application_.HandleEvent([this] { log_.Add(UndoBeforeCloseLine); });
        }
        stopRequested_ = true;
        StopButton->setEnabled(false);
        closeAfterPass_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace tarnwick
