/*
 * Drives the main window through its real widgets and checks what a user would see: the memo's
 * lines, the layout, the focus and the text of exceptions. Open turns a list of arguments into an
 * argv and has the shared application_ create the form, whose children are then looked up by
 * object name. Exception texts land in shown_, which init empties before a test, so a test can
 * tell both what was shown and how often. Tests that start a pass work on a temporary folder and
 * compare the memo with the greeting plus the lines expected of that pass.
 */
#include "app/qt/TForm1.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "app/qt/MemoLog.h"
#include "app/qt/TApplication.h"
#include "platform/CommandLine.h"
#include "platform/Exception.h"

namespace tarnwick {
namespace {

// Its folder is the root path when no argument gives one: the row "none" expects "/opt/Tools/".
const char* const kExecutable = "/opt/Tools/tool";

// Builds both the file a test writes and the one it expects back, so comparing the whole text also
// shows that a pass changed nothing but the path in Exec.
std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\n";
}

// Reads one entry per text block, not per row on screen, so a wrapped line counts once. A document
// has at least one block: a cleared memo gives a list of one empty string, not an empty list.
QStringList Lines(const QPlainTextEdit* memo) {
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        lines << block.text();
    }
    return lines;
}

// The eight lines the memo holds before any pass. The last one is empty and stays: the lines of a
// pass follow it, so tests expect plain `greeting + pass`.
QStringList Greeting(const QString& rootPath, const QString& fileMask) {
    return {"Usage: tool [RootPath] [FileMask]",
            "  where [RootPath] - path to the games storage;",
            "  where [FileMask] - game archive file mask.",
            "",
            "Root path is set to \"" + rootPath + "\"",
            "File mask is set to \"" + fileMask + "\"",
            "Press \"Recover\" button to recover with this settings",
            ""};
}

// A window whose creation handler fails: `failure` runs in place of FormCreate, or after it when
// `afterGreeting` is set.
class FailingForm : public TForm1 {
public:
    // The two members are set only after the TForm1 constructor has returned, and FormCreate reads
    // them. The handler therefore has to be called on the finished object; from the base
    // constructor the override would not be reached at all.
    FailingForm(TApplication& application, std::vector<AnsiString> arguments,
                std::function<void()> failure, bool afterGreeting)
        : TForm1(application, std::move(arguments), kExecutable),
          failure_(std::move(failure)),
          afterGreeting_(afterGreeting) {}

protected:
    // With `afterGreeting` the base handler has already set the paths and written the greeting
    // when `failure_` throws, and that work must survive. Without it the form stays as its
    // constructor left it.
    void FormCreate() override {
        if (afterGreeting_) {
            TForm1::FormCreate();
        }
        failure_();
    }

private:
    std::function<void()> failure_;
    bool afterGreeting_;
};

}  // namespace

// Stands outside the unnamed namespace because QTEST_MAIN names it at the end of the file. Qt Test
// runs each private slot as a test, except init and the slots ending in `_data`, which supply the
// rows for the slot of the same name without that ending.
class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    void init();

    void greetingShowsTheSettingsOfTheCommandLine_data();
    void greetingShowsTheSettingsOfTheCommandLine();
    void logAddsClearsAndExtendsLines();
    void logBatchShowsItsLinesWhenItEnds();
    void windowHasTheStoredLayout();
    void keyboardReachesRecoverOnlyThroughTab();
    void recoverRunsAPassOverTheStorage();
    void exceptionInAClickIsShownAndTheWindowGoesOn();
    void exceptionInFormCreateIsShownAndTheWindowOpens_data();
    void exceptionInFormCreateIsShownAndTheWindowOpens();
    void exceptionTextFollowsTheDotRule_data();
    void exceptionTextFollowsTheDotRule();
    void messageBoxHasTheTitleTheStopIconAndOneOk();

private:
    // The caller owns the form. Tests keep it in a local, so it is destroyed before application_,
    // which it was created with.
    std::unique_ptr<TForm1> Open(const QStringList& arguments);

    // One object for all tests, so whatever a test sets on it carries over to the next; init sets
    // the display anew each time.
    TApplication application_;
    QStringList shown_;  // what the exception display was given
};

// Qt Test calls this before each test function and each data row. Without the clearing, the
// comparisons with an exact list or size would also count the texts of earlier tests.
void TForm1Test::init() {
    shown_.clear();
    application_.SetExceptionDisplay([this](const QString& text) { shown_ << text; });
}

// The arguments go through the same mapping as those of the program, from an argv.
std::unique_ptr<TForm1> TForm1Test::Open(const QStringList& arguments) {
    // All the strings are stored before the first pointer is taken. Filling both vectors in one
    // loop would let a growing `texts` move its strings and leave earlier c_str() pointers
    // dangling.
    std::vector<std::string> texts;
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    // The program itself takes the first place, as in a real argv, so Open({}) passes a count of 1
    // and no arguments.
    std::vector<const char*> argv{kExecutable};
    for (const std::string& text : texts) {
        argv.push_back(text.c_str());
    }
    return application_.CreateForm<TForm1>(
        CommandLineArguments(static_cast<int>(argv.size()), argv.data()), kExecutable);
}

// Expected root paths end in a slash that is added only where it is lacking: "/games" and
// "/games/" both give "/games/". A missing mask falls back to "*.7z".
void TForm1Test::greetingShowsTheSettingsOfTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rootPath");
    QTest::addColumn<QString>("fileMask");

    QTest::newRow("none") << QStringList{} << "/opt/Tools/"
                          << "*.7z";
    QTest::newRow("root path") << QStringList{"/games"} << "/games/"
                               << "*.7z";
    QTest::newRow("root path and mask") << QStringList{"/games/", "*.zip"} << "/games/"
                                        << "*.zip";
    QTest::newRow("root path with a blank") << QStringList{"/My Games", "*.zip"} << "/My Games/"
                                            << "*.zip";
    QTest::newRow("root path joined from quoted stretches")
        << QStringList{"/My Games/Set"} << "/My Games/Set/"
        << "*.7z";
    // The empty argument is dropped before places are given out, so "*.zip" becomes the root path,
    // "*.zip/", and the mask is the default again.
    QTest::newRow("empty argument moves the next up") << QStringList{"", "*.zip"} << "*.zip/"
                                                      << "*.7z";
    QTest::newRow("third argument ignored") << QStringList{"/games", "*.zip", "extra"} << "/games/"
                                            << "*.zip";
    // A backslash is an ordinary character here and does not count as the closing delimiter, so a
    // slash still follows it.
    QTest::newRow("other delimiter is text") << QStringList{"D:\\Games\\"} << "D:\\Games\\/"
                                             << "*.7z";
    QTest::newRow("drive alone") << QStringList{"D:"} << "D:/"
                                 << "*.7z";
    QTest::newRow("quote is text") << QStringList{"\"/My Games"} << "\"/My Games/"
                                   << "*.7z";
    QTest::newRow("relative path") << QStringList{"Games"} << "Games/"
                                   << "*.7z";
    QTest::newRow("question mark") << QStringList{"/?"} << "/?/"
                                   << "*.7z";
    // Arguments must reach the greeting as plain text; used as a format string, "%s%d" would be
    // expanded.
    QTest::newRow("format directives are text") << QStringList{"/%s%d", "%s"} << "/%s%d/"
                                                << "%s";
}

// Compares the memo and the accessors separately, since a right greeting alone would not prove
// that the form kept the same settings for a pass.
void TForm1Test::greetingShowsTheSettingsOfTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, rootPath);
    QFETCH(QString, fileMask);

    const auto form = Open(arguments);
    QCOMPARE(Lines(form->findChild<QPlainTextEdit*>("Memo1")), Greeting(rootPath, fileMask));
    QCOMPARE(QString::fromStdString(form->RootPath()), rootPath);
    QCOMPARE(QString::fromStdString(form->FileMask()), fileMask);
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::logAddsClearsAndExtendsLines() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    MemoLog log(memo);

    log.Clear();
    QCOMPARE(memo->toPlainText(), QString());
    // Extending an empty log has no line to add to and must start the first one.
    log.ExtendLast("first");
    QCOMPARE(Lines(memo), QStringList{"first"});

    log.Clear();
    // A cleared document and one holding a single empty line both have one block, so the log has
    // to tell them apart. Otherwise this first empty line would be swallowed and two lines would
    // remain instead of three.
    log.Add("");
    log.Add("after an empty first line");
    log.Add("");
    QCOMPARE(Lines(memo), (QStringList{"", "after an empty first line", ""}));

    // A line far wider than the box wraps on screen and is still one line.
    const QString wide = QString("Processing \"%1\"...").arg(QString(300, 'W'));
    log.Add(wide.toStdString());
    // Must join the whole logical line, though on screen that line now takes several rows.
    log.ExtendLast("OK");
    QCOMPARE(Lines(memo), (QStringList{"", "after an empty first line", "", wide + "OK"}));
    // Blocks are laid out lazily, so the box is made to paint before the row count of the last
    // block is read.
    memo->viewport()->update();
    QCoreApplication::processEvents();
    QVERIFY(memo->document()->lastBlock().layout()->lineCount() > 1);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);

    log.Clear();
    QCOMPARE(memo->toPlainText(), QString());
    // One is the least a document can have, so this means no leftover line.
    QCOMPARE(memo->document()->blockCount(), 1);
}

void TForm1Test::logBatchShowsItsLinesWhenItEnds() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    MemoLog log(memo);
    QScrollBar* bar = memo->verticalScrollBar();

    int changes = 0;
    // Connected after the greeting is in place, so only the edits of the batch are counted.
    connect(memo->document(), &QTextDocument::contentsChange, this, [&] { ++changes; });
    {
        MemoLog::Batch batch(log);
        for (int i = 0; i < 200; ++i) {
            // Closing a nested batch must show nothing yet; only the end of the outermost does. If
            // each inner one wrote its line, the count below would be at least 200 instead of 1.
            MemoLog::Batch nested(log);
            log.Add("line " + std::to_string(i));
            // The line being extended has not reached the memo yet, so this has to work on the
            // lines the batch still holds.
            log.ExtendLast(" done");
        }
    }
    // One change for the whole batch, and the box scrolled to show its last line.
    QCOMPARE(changes, 1);
    // Eight lines of greeting and the 200 of the batch.
    QCOMPARE(Lines(memo).size(), 8 + 200);
    QCOMPARE(Lines(memo).last(), QString("line 199 done"));
    QVERIFY(bar->maximum() > 0);
    QVERIFY(memo->textCursor().atEnd());
    // The cursor is at the end of the text and its rectangle is in viewport coordinates, so lying
    // inside the viewport means the last line is visible.
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    QVERIFY(bar->value() > 0);
}

// The geometry is fixed and has to add up: the memo's height of 406 and the panel's 35 fill the
// window's 441. Changing one of these numbers means changing the others with it.
void TForm1Test::windowHasTheStoredLayout() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    auto* panel = form->findChild<QFrame*>("Panel1");
    auto* button = form->findChild<QPushButton*>("Button1");
    QVERIFY(memo && panel && button);

    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("Tarnwick"));
    QCOMPARE(form->pos(), QPoint(192, 125));
    QCOMPARE(form->size(), QSize(912, 441));
    QCOMPARE(form->minimumSize(), QSize(912, 441));
    QCOMPARE(form->maximumSize(), QSize(912, 441));
    QCOMPARE(memo->geometry(), QRect(0, 0, 912, 406));
    QCOMPARE(panel->geometry(), QRect(0, 406, 912, 35));
    QCOMPARE(button->geometry(), QRect(5, 5, 75, 25));

    const Qt::WindowFlags flags = form->windowFlags();
    // The low bits of the flags hold the window type and the others are separate hints, so the
    // type has to be masked out before it is compared.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Minimum and maximum size are equal, so even a resize from code is clamped back to 912 by
    // 441.
    form->resize(1000, 600);
    QCOMPARE(form->size(), QSize(912, 441));

    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->frameShape(), QFrame::Panel);
    QCOMPARE(panel->frameShadow(), QFrame::Raised);
    QCOMPARE(panel->lineWidth(), 1);
    QCOMPARE(button->text(), QString("Recover"));
    QVERIFY(button->isDefault());

    // Expected colours are read from the running palette, not written as numbers, so the test
    // holds under any theme. The roles are crossed on purpose: the window takes the Base colour
    // and the memo the tooltip colours.
    const QPalette system = QApplication::palette();
    QCOMPARE(form->palette().color(QPalette::Window), system.color(QPalette::Base));
    QCOMPARE(form->palette().color(QPalette::WindowText), system.color(QPalette::Text));
    QCOMPARE(memo->palette().color(QPalette::Base), system.color(QPalette::ToolTipBase));
    QCOMPARE(memo->palette().color(QPalette::Text), system.color(QPalette::ToolTipText));
    // The casts give the list one element type; a TForm1 pointer and a QPlainTextEdit pointer
    // would not let it be deduced.
    for (const QWidget* widget :
         {static_cast<const QWidget*>(form.get()), static_cast<const QWidget*>(memo)}) {
        QCOMPARE(widget->font().pointSize(), 8);
        // A font may name a family that is not installed and be silently replaced, so the name is
        // looked up in the database.
        QVERIFY2(QFontDatabase::hasFamily(widget->font().family()),
                 qPrintable(widget->font().family()));
    }

    const QList<QSize> sizes = form->windowIcon().availableSizes();
    for (const int size : {16, 32, 64, 128, 256}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        const QImage image(QString(":/icons/tarnwick-%1.png").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
    }
}

void TForm1Test::keyboardReachesRecoverOnlyThroughTab() {
    TempFolder storage;
    QVERIFY(QDir::setCurrent(QString::fromStdString(storage.Path())));
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    // Without an active window there is no focus widget, and the key clicks below would have no
    // target.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    auto* button = form->findChild<QPushButton*>("Button1");
    const QStringList greeting = Lines(memo);

    QCOMPARE(QApplication::focusWidget(), memo);
    // Button1 is the default button, yet Return in the memo must not press it. A pass over this
    // empty storage would add "Nothing to recover", so an unchanged greeting proves that none ran.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    QCOMPARE(Lines(memo), greeting);
    QVERIFY(form->isVisible());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    // With the button focused, Return and Space each start one pass, and each pass adds a single
    // line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(Lines(memo), greeting + QStringList{"Nothing to recover"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(Lines(memo), greeting + QStringList({"Nothing to recover", "Nothing to recover"}));
    // Escape must neither close the window nor start a pass: the memo stays at two lines past the
    // greeting.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(Lines(memo).size(), greeting.size() + 2);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), memo);
    // The current folder belongs to the whole process, so it is moved away before the temporary
    // folder goes out of scope.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void TForm1Test::recoverRunsAPassOverTheStorage() {
    TempFolder storage;
    // The entry names an archive that does not exist, while the folder holds another that fits the
    // default mask "*.7z". Bravo has no desktop entry, which is reported without stopping the
    // pass.
    storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z --full"));
    storage.Write("Alpha/new.7z", "");
    storage.MakeFolder("Bravo");
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    const QStringList greeting = Lines(memo);
    int changes = 0;
    connect(memo->document(), &QTextDocument::contentsChange, this, [&] { ++changes; });

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    // The pass's lines reach the box as one change, not one per line.
    QCOMPARE(changes, 1);
    const QStringList firstPass{"Processing \"Alpha\"...",
                                "Wrong path in Exec command: \"Alpha/old.7z\"",
                                "  changed to: \"Alpha/new.7z\"",
                                "Processing \"Bravo\"...",
                                "  desktop entry not found: \"Bravo/Bravo.desktop\"",
                                "1 path(es) recovered"};
    QCOMPARE(Lines(memo), greeting + firstPass);
    // Only the path was replaced; the runner before it and the option after it are kept.
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), Entry("runner Alpha/new.7z --full"));

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    // Alpha's path is now valid, so its "Processing" line is extended with "OK" instead of being
    // followed by details. Bravo is reported again, and the log of the first pass stays above.
    const QStringList secondPass{"Processing \"Alpha\"...OK", "Processing \"Bravo\"...",
                                 "  desktop entry not found: \"Bravo/Bravo.desktop\"",
                                 "Nothing to recover"};
    QCOMPARE(Lines(memo), greeting + firstPass + secondPass);
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::exceptionInAClickIsShownAndTheWindowGoesOn() {
    TempFolder storage;
    const std::string entry = storage.Write("Alpha/Alpha.desktop", Entry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    // Bravo needs no repair. It is here to show where a pass stops: its line is missing after the
    // failure and appears once the pass can finish.
    storage.Write("Bravo/Bravo.desktop", Entry("runner Bravo/b.7z"));
    storage.Write("Bravo/b.7z", "");
    QCOMPARE(::chmod(entry.c_str(), 0444), 0);
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    auto* button = form->findChild<QPushButton*>("Button1");
    const QStringList greeting = Lines(memo);

    QTest::mouseClick(button, Qt::LeftButton);
    // The same message appears in two forms: the display gets it with a closing dot, the memo
    // without one and after "pass stopped".
    const std::string message = "Unable to write to " + entry + ": the file is read-only";
    QCOMPARE(shown_, QStringList{QString::fromStdString(message + ".")});
    const QStringList failedPass{"Processing \"Alpha\"...",
                                 "Wrong path in Exec command: \"Alpha/old.7z\"",
                                 QString::fromStdString("  pass stopped: " + message)};
    QCOMPARE(Lines(memo), greeting + failedPass);
    QVERIFY(form->isVisible());

    QCOMPARE(::chmod(entry.c_str(), 0644), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    // Still the one text of the first click, so the second pass raised nothing.
    QCOMPARE(shown_.size(), 1);
    // Skips the eight greeting lines and the three of the failed pass, leaving only what the
    // second click wrote.
    QCOMPARE(Lines(memo).mid(greeting.size() + failedPass.size()),
             (QStringList{"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
                          "  changed to: \"Alpha/new.7z\"", "Processing \"Bravo\"...OK",
                          "1 path(es) recovered"}));
}

void TForm1Test::exceptionInFormCreateIsShownAndTheWindowOpens_data() {
    QTest::addColumn<bool>("afterGreeting");
    QTest::addColumn<int>("kind");  // 0 Exception, 1 another type
    QTest::addColumn<QString>("text");

    QTest::newRow("Exception after the greeting") << true << 0 << "Greeting failed.";
    QTest::newRow("Exception before anything") << false << 0 << "Greeting failed.";
    // An exception of another type is still shown, but with an empty text: its own what() does not
    // reach the user.
    QTest::newRow("another type before anything") << false << 1 << "";
}

void TForm1Test::exceptionInFormCreateIsShownAndTheWindowOpens() {
    QFETCH(bool, afterGreeting);
    QFETCH(int, kind);
    QFETCH(QString, text);

    // With no settings a pass reads the current folder, so that is an empty one here.
    TempFolder storage;
    QVERIFY(QDir::setCurrent(QString::fromStdString(storage.Path())));
    // CreateForm has to hand back a usable form although its creation handler threw; the failure
    // only goes to the display.
    const auto form = application_.CreateForm<FailingForm>(
        std::vector<AnsiString>{"/games", "*.zip"},
        [kind] {
            if (kind == 0) {
                throw Exception("Greeting failed");
            }
            throw std::runtime_error("not of the Exception family");
        },
        afterGreeting);
    QCOMPARE(shown_, QStringList{text});

    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    // "Memo1" is what the memo holds until the greeting replaces it. A handler that failed first
    // leaves that text and both settings empty.
    const QStringList log = afterGreeting ? Greeting("/games/", "*.zip") : QStringList{"Memo1"};
    QCOMPARE(Lines(memo), log);
    QCOMPARE(form->RootPath(), afterGreeting ? AnsiString("/games/") : AnsiString());
    QCOMPARE(form->FileMask(), afterGreeting ? AnsiString("*.zip") : AnsiString());

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Clicked only with empty settings, where the pass reads the empty current folder. In the
    // other row the root is "/games/", whose content this test does not control.
    if (!afterGreeting) {
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(Lines(memo), log + QStringList{"Nothing to recover"});
    }
    QCOMPARE(shown_.size(), 1);
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

// A dot is added after a letter, a digit, a slash or a non-ASCII character, and after the ">" of
// the markup row. After a dot, bracket, exclamation mark, comma, hyphen or blank the text stays as
// it is, and an empty text stays empty.
void TForm1Test::exceptionTextFollowsTheDotRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ends in a letter") << "Disk full"
                                      << "Disk full.";
    QTest::newRow("ends in a digit") << "Error 5"
                                     << "Error 5.";
    QTest::newRow("ends in a slash") << "Unable to write to /games/"
                                     << "Unable to write to /games/.";
    // In UTF-8 this letter takes two bytes, neither of them ASCII, so a test of the last byte
    // alone must still count it as a letter.
    QTest::newRow("ends in a non-ASCII letter") << "Schreibfehler ü"
                                                << "Schreibfehler ü.";
    QTest::newRow("ends in a dot") << "Done."
                                   << "Done.";
    QTest::newRow("ends in a bracket") << "Failed (disk full)"
                                       << "Failed (disk full)";
    QTest::newRow("ends in an exclamation mark") << "Stop!"
                                                 << "Stop!";
    QTest::newRow("ends in a comma") << "a,"
                                     << "a,";
    QTest::newRow("ends in a hyphen") << "a-"
                                      << "a-";
    QTest::newRow("ends in a blank") << "trailing "
                                     << "trailing ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("markup stays text") << "<b>x</b>"
                                       << "<b>x</b>.";
}

void TForm1Test::exceptionTextFollowsTheDotRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    application_.ShowException(std::make_exception_ptr(Exception(message.toStdString())));
    QCOMPARE(shown_, QStringList{shown});
}

void TForm1Test::messageBoxHasTheTitleTheStopIconAndOneOk() {
    // Clears shown_ first, so the list returned holds only what this one exception produced.
    const auto outsideTheFamily = [this](std::exception_ptr exception) {
        shown_.clear();
        application_.ShowException(exception);
        return shown_;
    };
    // Neither the "x" of a standard exception nor a thrown value that is no exception object shows
    // any text. Only bad_alloc has a message of its own.
    QCOMPARE(outsideTheFamily(std::make_exception_ptr(std::runtime_error("x"))), QStringList{""});
    QCOMPARE(outsideTheFamily(std::make_exception_ptr(42)), QStringList{""});
    QCOMPARE(outsideTheFamily(std::make_exception_ptr(std::bad_alloc())),
             QStringList{"Out of memory."});

    bool inspected = false;
    // ShowMessageBox blocks until the box is closed, so the checks are queued beforehand and run
    // inside the box's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failing check in here returns from the lambda only, not from the test. It also skips
        // the click at the end, which is why the second timer is needed.
        QVERIFY(box != nullptr);
        inspected = true;
        QCOMPARE(box->windowTitle(), QString("Tarnwick"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QString("<b>Disk full</b>."));
        // As plain text, the tags in the message are shown literally instead of turning it bold.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    // Whatever the check above finds, the box must not stay open.
    QTimer::singleShot(5000, this, [] {
        // Normally the box was closed long before; there is then no modal widget and nothing
        // happens.
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    TApplication::ShowMessageBox("<b>Disk full</b>.");
    // Fails the test if the queued checks never ran or found no message box, which would otherwise
    // pass unnoticed.
    QVERIFY(inspected);
}

}  // namespace tarnwick

// Creates the QApplication before the test object, whose members and forms rely on it. The moc
// output is included below because a Q_OBJECT class declared in a source file needs its generated
// code in the same file.
QTEST_MAIN(tarnwick::TForm1Test)
#include "TForm1Test.moc"
