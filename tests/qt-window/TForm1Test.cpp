/*
 * Runs the main window and its log box through real input events and compares the log lines,
 * button states, files on disk and accessibility answers with expected values. Most tests lay out
 * a temporary storage, open a window through the shared application object, start a run by click
 * or key, and wait for it by turning the event loop, since the work happens on another thread. A
 * gate passed to the window holds a run between folders, so that its half-way state can be looked
 * at. Settings and the exception display are reset before each test and each data row, because the
 * windows share both. Objects that a held run uses have to be released before the window that
 * waits for it is destroyed.
 */
#include "app/qt/TForm1.h"

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "FailingForm.h"
#include "PassGate.h"
#include "TempFolder.h"
#include "WindowCases.h"
#include "app/qt/LogView.h"
#include "app/qt/LogViewAccessible.h"
#include "app/qt/MemoLog.h"
#include "app/qt/OverviewStrip.h"
#include "app/qt/TApplication.h"
#include "platform/CommandLine.h"
#include "platform/StorageRoot.h"
#include "recovery/Outcome.h"
#include "recovery/WriterLock.h"

namespace tarnwick {
namespace {

// How long a test waits for what the window is to do, in milliseconds: far beyond what it takes
// on a busy machine or in a sanitized build, so that only a window that never gets there fails.
constexpr int kEventLimit = 120000;

// A program kept in a folder of its own, which is the storage when nothing else names one.
const char* const kExecutable = "/srv/Tools/tool";
// With this path as the program, no arguments and nothing remembered, the window starts with an
// empty root path and Recover is disabled. With kExecutable in its place the folder "/srv/Tools/"
// becomes the root path. Both end in the name "tool", which the greeting shows.
const char* const kInstalled = "/usr/bin/tool";

// The Qt skin runs where "/" is the path delimiter: the shared cases' paths and lines need no
// change.
QStringList ToQt(const std::vector<std::string>& lines) {
    // The shared tables hold UTF-8 bytes, and fromStdString decodes them as such, so that the
    // result compares equal to the text the log shows.
    QStringList list;
    for (const std::string& line : lines) {
        list << QString::fromStdString(line);
    }
    return list;
}

// Reads through LineCount() and Line(), which count the lines shown. With a filter on, the result
// holds the filtered lines alone, so a test that wants the whole log has to call ShowAll() or
// choose "All" first.
QStringList Lines(const LogView* memo) {
    QStringList lines;
    for (int line = 0; line < memo->LineCount(); ++line) {
        lines << memo->Line(line);
    }
    return lines;
}

// The program name is fixed to "tool", the last part of kExecutable. A test that opened the window
// under a path with another file name could not use this helper.
QStringList Greeting(const QString& rootPath, const QString& fileMask) {
    return ToQt(GreetingLines("tool", rootPath.toStdString(), fileMask.toStdString()));
}

// One row for each case of a shared table, named after it: the test takes the case by its
// "index".
template <typename Case>
void AddCaseRows(const std::vector<Case>& cases) {
    // The column's type has to match what is streamed into each row, and Qt Test checks this at
    // run time. That is why the std::size_t index is cast to int, and why the tests fetch it with
    // QFETCH(int, index) and cast it back for at().
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
}

// Both ends are included, and each folder without a desktop entry gives two lines. FolderLines(1,
// 2) is therefore four lines, those of Game1 and then of Game2, and a `from` above `to` gives an
// empty list.
QStringList FolderLines(int from, int to) {
    QStringList lines;
    for (int i = from; i <= to; ++i) {
        lines << QString("Processing \"Game%1\"...").arg(i)
              << QString("  desktop entry not found: \"Game%1/Game%1.desktop\"").arg(i);
    }
    return lines;
}

// Waits for the window's pass to end, with every batch shown; false when it runs on and on.
bool PassEnds(const TForm1& form) {
    // qWait() turns the event loop, without which the results a worker thread posts to the window
    // would never be handled and the run would never count as ended. The limit counts the 5 ms
    // waits alone, at most 24000 of them, so time spent handling events can make the real limit
    // longer. When nothing is running the loop body is skipped.
    for (int waited = 0; form.PassRunning() && waited < kEventLimit; waited += 5) {
        QTest::qWait(5);
    }
    // The state is asked once more instead of being taken from the counter, so that a run which
    // ends during the very last wait still counts as ended.
    return !form.PassRunning();
}

// Opens the log's context menu as a right click does and triggers its entry `text`. False when
// the menu or the entry is missing.
bool TriggerLogMenu(QWidget* memo, const QString& text) {
    // The zero timer is queued before the event is sent, because showing the menu blocks in a loop
    // of its own until the menu closes. The timer fires inside that loop, picks the entry and
    // closes the menu, and only then does sendEvent() return. `found` is captured by reference and
    // read after that return, so the order of these steps matters.
    bool found = false;
    QTimer::singleShot(0, memo, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction* action : menu->actions()) {
            // The whole text is compared, with its mnemonic mark and ellipsis character: "&Copy"
            // matches and "Copy" does not. An entry whose wording follows the state of the window
            // is therefore reported as missing under its other wording.
            if (action->text() == text) {
                found = true;
                // The popup is closed before the action runs, so that a dialog or a change of the
                // log set off by the action does not happen under an open menu.
                menu->close();
                action->trigger();
                return;
            }
        }
        // Without this a missing entry would leave the menu open, and sendEvent() below would not
        // return.
        menu->close();
    });
    // The argument is a plain QWidget, so the viewport is looked up by the object name that
    // QAbstractScrollArea gives it. Context menu events of a scroll area arrive at the viewport,
    // not at the outer frame.
    QWidget* target = memo->findChild<QWidget*>("qt_scrollarea_viewport");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            target->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(target, &event);
    return found;
}

// The overview's entries as a screen reader names them, "All" first; none while it is empty.
QStringList OverviewTexts(const TForm1& form) {
    // The accessible name is read and not the button's text, because the strip shortens the text
    // of an entry that does not fit, while the name keeps the whole wording.
    QStringList texts;
    for (const QPushButton* entry : form.findChild<OverviewStrip*>("Overview")->Entries()) {
        texts << entry->accessibleName();
    }
    return texts;
}

// The overview's entry named `text`; null when there is none.
QPushButton* EntryNamed(const TForm1& form, const QString& text) {
    // The name includes the count, as in "1 would change", so a lookup also checks how many
    // folders the entry stands for. Tests that click the result directly rely on the entry being
    // there.
    for (QPushButton* entry : form.findChild<OverviewStrip*>("Overview")->Entries()) {
        if (entry->accessibleName() == text) {
            return entry;
        }
    }
    return nullptr;
}

// The lines of each game folder in a run's `lines`, folder by folder in their order: its
// "Processing" line and the lines that tell of it, up to the next folder's or the summary.
std::vector<std::pair<QString, QStringList>> FolderBlocks(const QStringList& lines) {
    // A "Processing" line opens a block, and lines that belong to it are added while inFolder is
    // true. For the lines Processing "Bravo"..., "  desktop entry not found: ..." and "Nothing to
    // recover" the result is one block named Bravo with two lines; the summary ends it. Order is
    // kept and a folder seen twice gives two blocks, so callers cut the list to a single run
    // first.
    std::vector<std::pair<QString, QStringList>> blocks;
    bool inFolder = false;
    const QString processing = "Processing \"";
    for (const QString& line : lines) {
        if (line.startsWith(processing)) {
            // The prefix is 12 characters long, opening quote included. For Processing "Bravo"...
            // the closing quote is found at 17, so mid(12, 5) gives Bravo.
            const qsizetype end = line.indexOf("\"...");
            blocks.push_back({line.mid(processing.size(), end - processing.size()), {line}});
            inFolder = true;
        } else if (inFolder &&
                   (line.startsWith("  ") || line.startsWith("Wrong path in Exec command: "))) {
            // back() is valid here because inFolder becomes true only right after a block was
            // pushed.
            blocks.back().second << line;
        } else {
            // A line of neither sort closes the block, so that an indented line after a summary is
            // not counted to the last folder.
            inFolder = false;
        }
    }
    return blocks;
}

// Turns OutcomeName() round by trying each value of kOutcomes, so that a new outcome listed there
// is found with no change here. A name that matches none gives nullopt, which the reader below
// treats as output it did not understand.
std::optional<Outcome> OutcomeNamed(const QString& name) {
    for (const Outcome outcome : kOutcomes) {
        if (name == QLatin1String(OutcomeName(outcome))) {
            return outcome;
        }
    }
    return std::nullopt;
}

// What the command line's dry run over `root` tells in JSON: the overview kind of each folder,
// and the counts of its summary by overview kind.
struct CommandLineOverview {
    // Keyed by the folder name as the command line prints it, which is compared with the name cut
    // out of the window's "Processing" lines.
    std::map<QString, OverviewKind> folders;
    OverviewCounts counts{};
    bool read = false;  // the run ended with a summary whose every outcome is known
};

// Each line of the program's output is taken as one JSON object: a folder's outcome, or the
// summary with its counts. Folders and counts are collected separately, so a test can check the
// window's entries against the counts and the lines behind each entry against the folders.
CommandLineOverview ReadCommandLineOverview(const std::string& root) {
    CommandLineOverview overview;
    const ProgramRun run =
        RunProgram(TARNWICK_CLI_PROGRAM, {"--dry-run", "--format=json", root});
    // Stays true only while each outcome name met so far is known. One unknown name makes the
    // whole reading fail at the summary, so that a comparison is not made with counts that leave a
    // folder out.
    bool known = true;
    for (const QString& line : QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts)) {
        // Text that is not valid JSON gives a null document and so an empty object. Such a line
        // goes to the folder branch below and does not pass for a summary.
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.contains("summary")) {
            const QJsonObject counts = object["summary"].toObject()["counts"].toObject();
            for (auto count = counts.begin(); count != counts.end(); ++count) {
                const std::optional<Outcome> outcome = OutcomeNamed(count.key());
                known = known && outcome.has_value();
                if (outcome) {
                    // Added and not assigned, because OverviewKindOf() may give the same kind for
                    // more than one outcome. The array starts zeroed through its braces, so kinds
                    // that the summary does not name count as 0.
                    overview.counts[static_cast<std::size_t>(OverviewKindOf(*outcome))] +=
                        count.value().toInt();
                }
            }
            // Set only when a summary line is reached. A program that fails to start or stops
            // half-way leaves `read` false, whatever folders it printed.
            overview.read = known;
        } else {
            const std::optional<Outcome> outcome = OutcomeNamed(object["outcome"].toString());
            known = known && outcome.has_value();
            if (outcome) {
                overview.folders[object["folder"].toString()] = OverviewKindOf(*outcome);
            }
        }
    }
    return overview;
}

// Every file and folder below `root`, with each file's bytes and each link's target, so that a
// run that writes nothing is seen to leave all as it was.
QMap<QString, QByteArray> Snapshot(const std::string& root) {
    // The keys are paths with the root cut off, such as "Alpha/new.7z", since the temporary
    // folder's path ends in a slash. QMap keeps them sorted, so two snapshots compare equal
    // whatever order the file system lists entries in.
    QMap<QString, QByteArray> snapshot;
    const QString base = QString::fromStdString(root);
    // Hidden entries are asked for, or a folder such as ".tarnwick" written by a run would go
    // unnoticed, and System adds links whose target is gone. Subdirectories alone does not follow
    // links, so the walk stays within the storage.
    QDirIterator entries(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        QByteArray what = "folder";
        // Links have to be tested first: isFile() looks through a link at its target, so a link to
        // a file would otherwise be recorded by the target's bytes, and replacing the link by a
        // copy of the file would not show.
        if (info.isSymLink()) {
            what = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(path);
            what = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable";
        }
        snapshot.insert(path.mid(base.size()), what);
    }
    return snapshot;
}

// A storage whose check tells folders of many kinds, interleaved: two that would change, two
// that are OK, two without their desktop entry file, one of each other kind, among them a
// launcher that leads out of the storage to a file in `outside`.
void LayOutMixedStorage(const TempFolder& storage, const TempFolder& outside) {
    // Ten folders in all. Alpha and Foxtrot name an old archive and hold a new one, Bravo and
    // Juliett name the archive they hold, and Charlie names one that is not there. Echo has
    // options only, Hotel an opening quote that is not closed, Golf a linked entry, and Delta and
    // India no entry at all. The counts expected for the mixed storage follow from this list, so a
    // folder added here changes them.
    storage.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    storage.Write("Bravo/Bravo.desktop", DesktopEntry("runner Bravo/b.7z"));
    storage.Write("Bravo/b.7z", "");
    storage.Write("Charlie/Charlie.desktop", DesktopEntry("runner Charlie/old.7z"));
    // An empty folder gives "desktop entry not found". India repeats the kind far down the list,
    // so that the lines of one kind do not lie side by side in the log.
    storage.MakeFolder("Delta");
    storage.Write("Echo/Echo.desktop", DesktopEntry("runner --fullscreen"));
    storage.Write("Foxtrot/Foxtrot.desktop", DesktopEntry("runner Foxtrot/old.7z --full"));
    storage.Write("Foxtrot/new.7z", "");
    // The real file lies in a second temporary folder, so the caller has to keep `outside` alive
    // as long as the storage is used. Otherwise the link would lead nowhere and Golf would be a
    // different case.
    const std::string target = outside.Write("Golf.desktop", DesktopEntry("runner Golf/old.7z"));
    storage.MakeFolder("Golf");
    // QVERIFY in a helper function leaves the helper alone: the test is marked as failed, but the
    // caller goes on with the storage laid out so far.
    QVERIFY(QFile::link(QString::fromStdString(target),
                        QString::fromStdString(storage.Path() + "Golf/Golf.desktop")));
    storage.Write("Hotel/Hotel.desktop", DesktopEntry("runner \"Hotel/old"));
    storage.MakeFolder("India");
    storage.Write("Juliett/Juliett.desktop", DesktopEntry("runner Juliett/j.7z"));
    storage.Write("Juliett/j.7z", "");
}

// Sets an environment variable for the life of the object; an empty value unsets it.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name and not a copy, so the name has to outlive the object, as a
    // string literal does. The old value is copied into a std::string before Set() runs, because
    // the text that getenv() points to may be changed by setenv() or unsetenv().
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        Set(value);
    }
    // Puts back the value found at construction, or unsets the variable when there was none.
    // Several objects in one scope are undone in reverse order.
    ~ScopedEnvironment() { Set(had_ ? old_.c_str() : ""); }

private:
    void Set(const char* value) {
        // An empty value is the sign for "unset", so this class does not tell a variable that is
        // empty from one that is absent. Programs started while the object lives inherit the
        // result.
        if (*value != '\0') {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A short text whose lines Qt's own rule reads, whole: what the log's lines for a screen reader
// must match.
class WholeText : public QAccessibleTextInterface {
public:
    // The base class answers the before, at and after questions from text() and characterCount()
    // alone. With those two given over a plain string, an object of this class is Qt's own rule to
    // compare the log with.
    explicit WholeText(QString text) : text_(std::move(text)) {}
    // Takes the characters from startOffset up to but without endOffset, counted in UTF-16 units
    // as QString counts them. For "next", text(0, 2) is "ne".
    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    // The members from here on are pure virtual in the base class and have to exist, but the
    // boundary questions do not use them. They describe a text with no selection, a caret at 0 and
    // no place on the screen.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return QString(); }

private:
    QString text_;
};

// The character, word or sentence `side` (-1 before, 0 at, 1 after) of `offset` in `whole`,
// found over all of the text at once, as the log's items are defined.
QString WholeItem(const QString& whole, QAccessible::TextBoundaryType boundary, int side,
                  int offset, int* startOffset, int* endOffset) {
    // The offsets are first set to -1, so that each early return below reports "no item" with an
    // empty text and both offsets at -1. The log's answers are compared with all three values.
    const int count = static_cast<int>(whole.size());
    *startOffset = *endOffset = -1;
    // By the convention of Qt's text interface an offset of -1 stands for the end of the text.
    offset = offset == -1 ? count : offset;
    // Nothing lies before offset 0 and nothing after the last character. "At" accepts the very end
    // for words and sentences, where it means the last item, but not for characters, as there is
    // no character at the end. With 16 characters, "after" takes offsets 0 to 15 and "at" a word
    // takes 0 to 16.
    const bool none = side < 0   ? offset <= 0 || offset > count
                      : side > 0 ? offset < 0 || offset >= count
                                 : count == 0 || offset < 0 || offset > count ||
                                       (offset == count && boundary == QAccessible::CharBoundary);
    if (none) {
        return QString();
    }
    // Holds the start of each item with the text's length as the last element, so that item i runs
    // from starts[i] to starts[i + 1]. The words of "first words\nnext" give 0, 6, 12, 16.
    const std::vector<int> starts = LogViewAccessible::ItemStarts(whole, boundary);
    // upper_bound() finds the first start beyond the offset, and the one before it is the item
    // that holds the offset. For offset 13 and starts 0, 6, 12, 16 that is index 2, the word from
    // 12 to 16.
    int item =
        static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) -
        1;
    // At the very end the search lands on the closing element, which starts no item, so it is
    // moved back to the last item. For offset 16 the index 3 becomes 2, the word "next".
    item -= item + 1 == static_cast<int>(starts.size()) ? 1 : 0;
    const int wanted = item + side;
    // The neighbour may not exist, as before the first word or after the last one. The second test
    // keeps starts[wanted + 1] within the vector.
    if (wanted < 0 || wanted + 1 >= static_cast<int>(starts.size())) {
        return QString();
    }
    *startOffset = starts[wanted];
    *endOffset = starts[wanted + 1];
    return whole.mid(*startOffset, *endOffset - *startOffset);
}

// What a screen reader is told of a log box while the recording lives.
struct ReaderNews {
    // A record fills only the fields its event type has. A caret move leaves `end` at -1 and
    // `text` empty, so tests look at `type` before the rest.
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1;  // where text went or went away, or where the caret or selection is
    int end = -1;       // the selection's end
    QString text;       // the text inserted or removed
};

// Stands in for the accessibility bridge. The hook that LogView takes is a plain function with no
// room for an object, so the watched object and the list are static, and only one recording can
// live at a time. It has to be declared after the log box it watches, so that it is taken off
// before the box is destroyed.
class RecordedNews {
public:
    explicit RecordedNews(const QObject* object) {
        // The object and the empty list are in place before the hook is set, so that the first
        // event is matched against this recording and not against what an earlier one left behind.
        object_ = object;
        news_.clear();
        // The tests run without an accessibility bridge.
        LogView::SetReaderNews(&Record);
    }
    // The hook is removed first, so that Record() is not called once the object is forgotten.
    ~RecordedNews() {
        LogView::SetReaderNews(nullptr);
        object_ = nullptr;
    }
    RecordedNews(const RecordedNews&) = delete;
    RecordedNews& operator=(const RecordedNews&) = delete;

    // Takes the news so far.
    std::vector<ReaderNews> Take() { return std::exchange(news_, {}); }

private:
    static void Record(QAccessibleEvent* event) {
        // The hook is set for the class and not for one box, so events of other log boxes arrive
        // here as well and are dropped.
        if (event->object() != object_) {
            return;
        }
        ReaderNews news;
        news.type = event->type();
        // The event's type decides which subclass it is, which is what makes the static_casts
        // below valid. The texts are copied out of the event, because the record is read after the
        // event has gone.
        switch (event->type()) {
            case QAccessible::TextInserted: {
                const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
                news.position = inserted->changePosition();
                news.text = inserted->textInserted();
                break;
            }
            case QAccessible::TextRemoved: {
                const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
                news.position = removed->changePosition();
                news.text = removed->textRemoved();
                break;
            }
            case QAccessible::TextCaretMoved:
                news.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
                break;
            case QAccessible::TextSelectionChanged: {
                const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
                news.position = selection->selectionStart();
                news.end = selection->selectionEnd();
                break;
            }
            // Other events leave before push_back(), so the number of records a test compares is
            // the number of text, caret and selection events alone.
            default:
                return;
        }
        news_.push_back(news);
    }

    static inline const QObject* object_ = nullptr;
    // Grows in the order the events were sent. Take() empties it, so each call gives the news
    // since the call before, and tests use that to drop news they do not care about.
    static inline std::vector<ReaderNews> news_;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is run first to fill
// the table, and the test is then repeated for each row. initTestCase() runs once at the start and
// init() before each test and each row, so no test depends on what another left behind.
class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void greetingShowsTheSettingsOfTheCommandLine_data();
    void greetingShowsTheSettingsOfTheCommandLine();
    void logAddsClearsAndExtendsLines();
    void logBatchShowsItsLinesWhenItEnds();
    void logScrollsSelectsAndCopiesByKeyboardAndMouse();
    void windowHasTheStoredLayout();
    void logAnswersAScreenReaderAsItsWholeTextReads_data();
    void logAnswersAScreenReaderAsItsWholeTextReads();
    void logItemsAreWhatAReaderSays_data();
    void logItemsAreWhatAReaderSays();
    void logTellsAScreenReaderOfItsLinesBatchByBatch();
    void logShowsTheLinesOfAFilterAlone();
    void everyControlHasANameADescriptionAndTheReadingOrder();
    void keyboardReachesRecoverOnlyThroughTab();
    void recoverShowsTheKeyboardFocus();
    void recoverRunsAPassOverTheStorage_data();
    void recoverRunsAPassOverTheStorage();
    void aStorageThatAnotherRunWritesIsToldInTheLog();
    void helpAndVersionAnswerWithoutAWindow();
    void ctrlQAndCtrlWCloseTheWindow();
    void saveLogAsWritesTheLogToTheChosenFile();
    void passRunsOffTheGuiThreadAndStartsNoSecondPass();
    void stopEndsThePassAfterTheFolderInHand_data();
    void stopEndsThePassAfterTheFolderInHand();
    void closingDuringAPassStopsItThenCloses();
    void undoRestoresTheLastPassOffTheGuiThread();
    void undoFollowsTheJournalOfTheStorage();
    void barTellsTheStateOfTheWindow_data();
    void barTellsTheStateOfTheWindow();
    void choosingAStorageGivesRecoverTheFocus();
    void closingDuringAnUndoSaysSoAndClosesWhenItHasEnded();
    void checkShowsWhatRecoverWouldDoAndWritesNothing_data();
    void checkShowsWhatRecoverWouldDoAndWritesNothing();
    void stopEndsACheckAfterTheFolderInHand();
    void overviewOfACheckCountsWhatTheCommandLineTells_data();
    void overviewOfACheckCountsWhatTheCommandLineTells();
    void overviewFollowsEachRunAndTheStorage();
    void overviewIsReachedByTabAndChosenByKeysAndReaders();
    void saveShownLinesWritesTheLinesShown();
    void overviewEntriesThatDoNotFitAreCutShort();
    void undoIsAskedOffTheWindowThreadAndOldAnswersAreDropped();
    void installedProgramWaitsForAStorageToBeChosen();
    void chosenStorageIsRememberedForTheNextStart();
    void droppedFolderBecomesTheStorage();
    void storageComesFromTheArgumentThenTheRememberedOneThenTheOwnFolder_data();
    void storageComesFromTheArgumentThenTheRememberedOneThenTheOwnFolder();
    void dropTakesOneFolderOnly_data();
    void dropTakesOneFolderOnly();
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void saveLogAsWritesTheWholeLog_data();
    void saveLogAsWritesTheWholeLog();
    void exceptionInAClickIsShownAndTheWindowGoesOn_data();
    void exceptionInAClickIsShownAndTheWindowGoesOn();
    void exceptionInFormCreateIsShownAndTheWindowOpens_data();
    void exceptionInFormCreateIsShownAndTheWindowOpens();
    void exceptionTextFollowsTheDotRule_data();
    void exceptionTextFollowsTheDotRule();
    void messageBoxHasTheTitleTheStopIconAndOneOk();

private:
    // Opens a window as the program kExecutable with the given arguments. An empty list makes
    // "/srv/Tools/" the root path, unless a storage is remembered.
    std::unique_ptr<TForm1> Open(const QStringList& arguments);
    // Opens the window over `storage` with each pass held by `gate` after each folder, and shows
    // it as the active window; the caller checks that it became active.
    std::unique_ptr<TForm1> OpenHeld(const TempFolder& storage, PassGate& gate);

    // Lives as long as the test object and is shared by the windows of all tests, so the display
    // set on it has to be replaced before a later test can trigger it. Qt's own application object
    // has to exist before this member is built.
    TApplication application_;
    // Filled by the display that init() sets and by the tests' own displays. An empty list at a
    // test's end means that no error reached the user.
    QStringList shown_;  // what the exception display was given
};

void TForm1Test::initTestCase() {
    // The remembered storage goes to a settings folder of the tests, not the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TForm1Test::init() {
    // A storage remembered by an earlier test would change the root path, the greeting and the
    // enabled buttons of each window opened without an argument.
    QSettings("tarnwick", "tarnwick").clear();
    shown_.clear();
    // Set anew each time because some tests install a display that refers to their local
    // variables. Left in place, it would be called after those are gone.
    application_.SetExceptionDisplay([this](const QString& text) { shown_ << text; });
}

// The arguments go through the same mapping as those of the program, from an argv.
std::unique_ptr<TForm1> TForm1Test::Open(const QStringList& arguments) {
    // The strings are all stored before any pointer into them is taken. Adding to the vector can
    // move its strings, and a pointer taken in the same loop could then point to the old place.
    std::vector<std::string> texts;
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    // The first element is the program itself, as in a real argv, and the arguments follow. With
    // no argument the count passed on is 1.
    std::vector<const char*> argv{kExecutable};
    for (const std::string& text : texts) {
        argv.push_back(text.c_str());
    }
    return application_.CreateForm<TForm1>(
        CommandLineArguments(static_cast<int>(argv.size()), argv.data()), kExecutable);
}

std::unique_ptr<TForm1> TForm1Test::OpenHeld(const TempFolder& storage, PassGate& gate) {
    auto form = Open({QString::fromStdString(storage.Path())});
    // A batching time of zero lets the lines of a finished folder appear while the run is held at
    // the gate. The observer is called as the run moves on, so the gate has to outlive the window:
    // callers declare the gate first, then the window, then the opener, which is thus destroyed
    // first when a failed check leaves the test early.
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    form->show();
    QApplication::setActiveWindow(form.get());
    return form;
}

namespace {

// Shows `form` as the active window, as a user's click on it would; false when the system does
// not make it active.
bool ShowActive(TForm1& form) {
    // Keys are sent to QApplication::focusWidget(), which is null while no window of the program
    // is active. Tests that type therefore check this result before the first key.
    form.show();
    QApplication::setActiveWindow(&form);
    return QTest::qWaitForWindowActive(&form, kEventLimit);
}

}  // namespace

void TForm1Test::greetingShowsTheSettingsOfTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rootPath");
    QTest::addColumn<QString>("fileMask");

    for (const GreetingCase& c : kGreetingCases) {
        QStringList arguments;
        for (const std::string& argument : c.arguments) {
            arguments << QString::fromStdString(argument);
        }
        // A null rootPath in the shared table means that no path was given, and the expected one
        // is then the folder of kExecutable. Streaming a const char* into a row stores a QString,
        // as the column demands.
        QTest::newRow(c.name) << arguments << (c.rootPath != nullptr ? c.rootPath : "/srv/Tools/")
                              << c.fileMask;
    }
    // Where "/" is the delimiter, "\\" and quotes are plain characters of a path.
    QTest::newRow("other delimiter is text") << QStringList{"D:\\Games\\"} << "D:\\Games\\/"
                                             << "*.7z";
    // The argument does not end in "/", so one is added, and the leading quote stays as an
    // ordinary character of the name. The backslash in the row before does not count as an ending
    // delimiter either, which is why that path ends in both.
    QTest::newRow("quote is text") << QStringList{"\"/My Games"} << "\"/My Games/"
                                   << "*.7z";
}

void TForm1Test::greetingShowsTheSettingsOfTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, rootPath);
    QFETCH(QString, fileMask);

    const auto form = Open(arguments);
    // The log and the two getters are compared with the same values, so a window that shows one
    // path and works on another fails here.
    QCOMPARE(Lines(form->findChild<LogView*>("Memo1")), Greeting(rootPath, fileMask));
    QCOMPARE(QString::fromStdString(form->RootPath()), rootPath);
    QCOMPARE(QString::fromStdString(form->FileMask()), fileMask);
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::logAddsClearsAndExtendsLines() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    // A second MemoLog over the box that the window already writes to. It works on the same lines,
    // so the greeting is there until Clear().
    MemoLog log(memo);

    log.Clear();
    QCOMPARE(memo->toPlainText(), QString());
    // toPlainText() is empty both for no line and for one empty line, and only the count tells
    // them apart. The two checks belong together.
    QCOMPARE(memo->LineCount(), 0);
    // On an empty log there is no last line to extend, so the text becomes the first line.
    log.ExtendLast("first");
    QCOMPARE(Lines(memo), QStringList{"first"});

    log.Clear();
    log.Add("");
    log.Add("after an empty first line");
    log.Add("");
    QCOMPARE(Lines(memo), (QStringList{"", "after an empty first line", ""}));

    // A line far wider than the box wraps on screen and is still one line.
    const QString wide = QString("Processing \"%1\"...").arg(QString(300, 'W'));
    log.Add(wide.toStdString());
    log.ExtendLast("OK");
    QCOMPARE(Lines(memo), (QStringList{"", "after an empty first line", "", wide + "OK"}));
    QVERIFY(memo->RowCount(3) > 1);
    QCOMPARE(memo->RowCount(1), 1);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);

    log.Clear();
    QCOMPARE(memo->toPlainText(), QString());
    QCOMPARE(memo->LineCount(), 0);
}

void TForm1Test::logBatchShowsItsLinesWhenItEnds() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    MemoLog log(memo);
    QScrollBar* bar = memo->verticalScrollBar();

    {
        MemoLog::Batch batch(log);
        for (int i = 0; i < 200; ++i) {
            // Each round opens a batch inside the outer one. The end of an inner batch must not
            // end the outer one, or the box would be brought up to date 200 times instead of once.
            MemoLog::Batch nested(log);
            log.Add("line " + std::to_string(i));
            log.ExtendLast(" done");
        }
    }
    // The box scrolled to show its last line when the batch ended, and not before.
    QCOMPARE(Lines(memo).size(), 8 + 200);
    QCOMPARE(Lines(memo).last(), QString("line 199 done"));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // First visible line plus visible lines equals the line count only when the view stands at the
    // very bottom. first > 0 rules out that the lines simply all fit in the box.
    const int first = memo->FirstVisibleLine();
    QCOMPARE(first + memo->VisibleLineCount(), memo->LineCount());
    QVERIFY(first > 0);
}

void TForm1Test::logScrollsSelectsAndCopiesByKeyboardAndMouse() {
    const auto form = Open({"/games"});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    MemoLog log(memo);
    // Without the greeting the number in each line's text is also its index, which the positions
    // below count on.
    log.Clear();
    {
        MemoLog::Batch batch(log);
        for (int i = 0; i < 300; ++i) {
            log.Add("line " + std::to_string(i));
        }
    }
    QScrollBar* bar = memo->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(memo->FirstVisibleLine() + memo->VisibleLineCount(), 300);
    QCOMPARE(QApplication::focusWidget(), memo);

    // The view is followed through its first visible line. If V lines are visible, Ctrl+Home gives
    // 0, Down gives 1, and PageDown moves by V - 1 to V, so one line of the old page stays in
    // view. Up then gives V - 1 and PageUp 0. With V = 20 that is 0, 1, 20, 19, 0.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->FirstVisibleLine(), 0);
    QTest::keyClick(memo, Qt::Key_Down);
    QCOMPARE(memo->FirstVisibleLine(), 1);
    QTest::keyClick(memo, Qt::Key_PageDown);
    QCOMPARE(memo->FirstVisibleLine(), memo->VisibleLineCount());
    QTest::keyClick(memo, Qt::Key_Up);
    QTest::keyClick(memo, Qt::Key_PageUp);
    QCOMPARE(memo->FirstVisibleLine(), 0);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(memo, Qt::Key_Home);
    QCOMPARE(memo->FirstVisibleLine(), 0);

    // The mouse selects from where it is pressed to where it is let go, across lines.
    const int rowHeight = QFontMetrics(memo->font()).height();
    QWidget* viewport = memo->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 4 + rowHeight / 2));
    // A drag is a move in which no button changes but the left one is held, so the event is built
    // by hand with NoButton as the button and LeftButton among the buttons.
    QMouseEvent drag(QEvent::MouseMove, QPointF(400, 4 + rowHeight * 3 / 2),
                     viewport->mapToGlobal(QPointF(400, 4 + rowHeight * 3 / 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(400, 4 + rowHeight * 3 / 2));
    QCOMPARE(memo->SelectedText(), QString("line 0\nline 1"));
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("line 0\nline 1"));

    // Shift and the keys move the selection's end; Ctrl+A takes every line.
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(memo->SelectedText(), QString("line 0\nline 1\nline "));
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(memo->SelectionEnd(), (LogView::Position{299, 8}));
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), memo->toPlainText());
    QCOMPARE(memo->toPlainText().count('\n'), 299);

    // A click without Shift leaves no selection; the box's menu then copies nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(memo->SelectedText(), QString());
    const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
    QVERIFY(!menu->actions().front()->isEnabled());
}

void TForm1Test::windowHasTheStoredLayout() {
    const auto form = Open({});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* panel = form->findChild<QFrame*>("Panel1");
    auto* overview = form->findChild<QFrame*>("Overview");
    auto* button = form->findChild<QPushButton*>("Button1");
    // The lookups go by object name and class, and findChild() gives null when either differs. The
    // test stops here then, before the pointers are used.
    QVERIFY(memo && panel && overview && button);

    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("Tarnwick"));
    QCOMPARE(form->pos(), QPoint(192, 125));
    QCOMPARE(form->size(), QSize(912, 465));
    QCOMPARE(form->minimumSize(), QSize(912, 465));
    QCOMPARE(form->maximumSize(), QSize(912, 465));
    // The three parts fill the window from top to bottom without a gap: 406 for the log, 24 for
    // the overview and 35 for the panel make the 465 of the window. A change to one height has to
    // be balanced in the others and in their y values. The button's place is relative to the
    // panel.
    QCOMPARE(memo->geometry(), QRect(0, 0, 912, 406));
    QCOMPARE(overview->geometry(), QRect(0, 406, 912, 24));
    QCOMPARE(panel->geometry(), QRect(0, 430, 912, 35));
    QCOMPARE(button->geometry(), QRect(5, 5, 75, 25));

    const Qt::WindowFlags flags = form->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Minimum and maximum size are equal, so the request is clamped and the size stays what it
    // was.
    form->resize(1000, 600);
    QCOMPARE(form->size(), QSize(912, 465));

    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->frameShape(), QFrame::Panel);
    QCOMPARE(panel->frameShadow(), QFrame::Raised);
    QCOMPARE(panel->lineWidth(), 1);
    QCOMPARE(button->text(), QString("Recover"));
    QVERIFY(button->isDefault());

    const QPalette system = QApplication::palette();
    // The window takes the system's colours for text fields and the log those for tooltips. They
    // are compared with the palette of the running system and not with fixed colours, so the test
    // holds under any theme.
    QCOMPARE(form->palette().color(QPalette::Window), system.color(QPalette::Base));
    QCOMPARE(form->palette().color(QPalette::WindowText), system.color(QPalette::Text));
    QCOMPARE(memo->palette().color(QPalette::Base), system.color(QPalette::ToolTipBase));
    QCOMPARE(memo->palette().color(QPalette::Text), system.color(QPalette::ToolTipText));
    for (const QWidget* widget :
         {static_cast<const QWidget*>(form.get()), static_cast<const QWidget*>(memo)}) {
        QCOMPARE(widget->font().pointSize(), 8);
        // A font that is not installed would be replaced silently by Qt while the widget still
        // reported the name asked for, so the family is looked up in the font database as well.
        QVERIFY2(QFontDatabase::hasFamily(widget->font().family()),
                 qPrintable(widget->font().family()));
    }

    const QList<QSize> sizes = form->windowIcon().availableSizes();
    // Each size is looked for both in the window's icon and as an image of its own in the
    // resources. An icon file that is missing or has the wrong size would otherwise be scaled from
    // another one without notice.
    for (const int size : {16, 32, 64, 128, 256}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        const QImage image(QString(":/icons/tarnwick-%1.png").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
    }
}

void TForm1Test::logAnswersAScreenReaderAsItsWholeTextReads_data() {
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<QString>("extension");  // appended to the last line, when not empty

    QTest::newRow("a pass's lines")
        << std::vector<std::string>{"Processing \"Alpha\"...",
                                    "Wrong path in Exec command: \"Alpha/old.7z\"",
                                    "  changed to: \"Alpha/new.7z\"", "1 path(es) recovered"}
        << QString();
    // Rows with an extension get a further line and then the extension after the first question
    // was answered, so an index built for that question has to be continued correctly.
    QTest::newRow("extended last line")
        << std::vector<std::string>{"Processing \"Alpha\"...", "Processing \"Bravo\"..."}
        << QString("OK");
    // Empty lines at the start, in the middle and at the end put several line feeds next to each
    // other, where a neighbouring word can lie more than one line away.
    QTest::newRow("empty lines between words")
        << std::vector<std::string>{"", "first words", "", "", "Two sentences. Here they are.", ""}
        << QString();
    QTest::newRow("lines without words")
        << std::vector<std::string>{"word", "...", "--", "  ", "", "last"} << QString();
    QTest::newRow("one word") << std::vector<std::string>{"word"} << QString();
    QTest::newRow("one empty line") << std::vector<std::string>{""} << QString();
    QTest::newRow("no line") << std::vector<std::string>{} << QString();
    // The log is given UTF-8 while offsets count UTF-16 units, and here the two differ: an
    // accented letter is 2 bytes and 1 unit, each of the two ideographs 3 bytes and 1 unit, and
    // the symbol outside the basic plane 4 bytes and 2 units.
    QTest::newRow("beyond ASCII") << std::vector<std::string>{"Processing \"Caf\xc3\xa9\"...",
                                                              "\xe6\x97\xa5\xe6\x9c\xac",
                                                              "pad \xf0\x9f\x8e\xae game",
                                                              "\xc3\xbc"}
                                  << QString("\xc3\xa9 OK");
    // Bytes that cannot be decoded become replacement characters, and the count has to agree with
    // the text. One line ends in the middle of a sequence and the next begins with a continuation
    // byte, so lines decoded one at a time must still add up to the whole text.
    QTest::newRow("bytes that are no UTF-8")
        << std::vector<std::string>{"bad \xff\xfe bytes", "cut \xe6\x97", "\x80next"} << QString();
}

// Every answer of the log's text interface, at every offset, is the one that Qt's own rules
// give over the whole text, though the log builds only the lines around the offset.
void TForm1Test::logAnswersAScreenReaderAsItsWholeTextReads() {
    QFETCH(std::vector<std::string>, lines);
    QFETCH(QString, extension);

    LogView view;
    view.resize(300, 120);
    for (const std::string& line : lines) {
        view.AddLine(line);
    }
    // The index of the lines is made by the first question; lines after it extend it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible != nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), static_cast<int>(view.toPlainText().size()));
    if (!extension.isEmpty()) {
        // The index exists by now, so these two calls test its upkeep: a line added behind it, and
        // a last line that grows after it has been counted.
        view.AddLine("added after a question");
        view.ExtendLast(extension.toStdString());
    }
    const QString whole = view.toPlainText();
    const WholeText reference(whole);
    const int count = static_cast<int>(whole.size());
    QCOMPARE(text->characterCount(), count);
    QCOMPARE(text->text(0, count), whole);
    // Each pair of offsets is tried, so the number of comparisons grows with the square of the
    // text's length. That is why the rows are short.
    for (int from = 0; from <= count; ++from) {
        for (int to = from; to <= count; ++to) {
            QCOMPARE(text->text(from, to), whole.mid(from, to - from));
        }
        // Turning an offset into a line and column and back has to give the same offset, at line
        // feeds and at the very end as well.
        QCOMPARE(view.OffsetOf(view.PositionOfOffset(from)), from);
    }

    using Boundary = QAccessible::TextBoundaryType;
    const std::pair<Boundary, const char*> boundaries[] = {
        {QAccessible::CharBoundary, "character"},    {QAccessible::WordBoundary, "word"},
        {QAccessible::SentenceBoundary, "sentence"}, {QAccessible::ParagraphBoundary, "paragraph"},
        {QAccessible::LineBoundary, "line"},         {QAccessible::NoBoundary, "no boundary"}};
    using Query = QString (QAccessibleTextInterface::*)(int, Boundary, int*, int*) const;
    // The member pointers name the functions of the base interface, and a call through them is
    // virtual. The same `query` thus runs the log's own version on `text` and Qt's standard
    // version on `reference`.
    const std::tuple<Query, int, const char*> sides[] = {
        {&QAccessibleTextInterface::textBeforeOffset, -1, "before"},
        {&QAccessibleTextInterface::textAtOffset, 0, "at"},
        {&QAccessibleTextInterface::textAfterOffset, 1, "after"}};
    // Goes one step beyond the text on both sides: -1 is the special value for the end, and count
    // + 1 is an offset that does not exist and has to give no item.
    for (int offset = -1; offset <= count + 1; ++offset) {
        for (const auto& [boundary, boundaryName] : boundaries) {
            for (const auto& [query, side, sideName] : sides) {
                // -5 is neither an offset nor the -1 that means "no item", so an answer that
                // leaves its outputs unset is noticed.
                int start = -5;
                int end = -5;
                const QString got = (text->*query)(offset, boundary, &start, &end);
                int wantStart = -5;
                int wantEnd = -5;
                QString want;
                // For characters, words and sentences the log follows a definition of its own,
                // which WholeItem() applies to the whole text. For paragraphs, lines and no
                // boundary it has to agree with the rule built into Qt.
                if (boundary == QAccessible::CharBoundary ||
                    boundary == QAccessible::WordBoundary ||
                    boundary == QAccessible::SentenceBoundary) {
                    want = WholeItem(whole, boundary, side, offset, &wantStart, &wantEnd);
                } else {
                    want = (reference.*query)(offset, boundary, &wantStart, &wantEnd);
                }
                QVERIFY2(got == want && start == wantStart && end == wantEnd,
                         qPrintable(QString("%1 %2 offset %3: \"%4\" [%5, %6], not \"%7\" [%8, %9]")
                                        .arg(boundaryName, sideName)
                                        .arg(offset)
                                        .arg(got)
                                        .arg(start)
                                        .arg(end)
                                        .arg(want)
                                        .arg(wantStart)
                                        .arg(wantEnd)));
            }
        }
    }
}

// Characters, words and sentences as a screen reader takes them.
void TForm1Test::logItemsAreWhatAReaderSays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("side");  // -1 before, 0 at, 1 after
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("start");

    // The items below follow from its places: "first " is 0 to 6, "words\n" 6 to 12 and "next" 12
    // to 16. A word includes the space or line feed behind it. Offset 13 is therefore in "next"
    // and the word before it starts at 6, while offset 16, the very end, still gives "next".
    const QString two = "first words\nnext";
    QTest::newRow("word at") << two << int(QAccessible::WordBoundary) << 0 << 2 << "first " << 0;
    QTest::newRow("word after") << two << int(QAccessible::WordBoundary) << 1 << 2 << "words\n"
                                << 6;
    QTest::newRow("word before, next line")
        << two << int(QAccessible::WordBoundary) << -1 << 13 << "words\n"
        << 6;
    QTest::newRow("word at the end")
        << two << int(QAccessible::WordBoundary) << 0 << 16 << "next" << 12;
    QTest::newRow("sentence ends at a line feed")
        << two << int(QAccessible::SentenceBoundary) << 0 << 2 << "first words\n"
        << 0;
    QTest::newRow("character") << two << int(QAccessible::CharBoundary) << 0 << 3 << "s" << 3;
    // The symbol takes two UTF-16 units, so the text has length 4. The character at offset 1 has
    // to be both units, from 1 to 3, and not half a pair.
    QTest::newRow("character of two surrogates")
        << QString("a\U0001F3AEb") << int(QAccessible::CharBoundary) << 0 << 1
        << QString("\U0001F3AE") << 1;
    QTest::newRow("line with its line feed")
        << two << int(QAccessible::LineBoundary) << 0 << 5 << "first words\n"
        << 0;
    QTest::newRow("line after") << two << int(QAccessible::LineBoundary) << 1 << 5 << "next" << 12;
}

void TForm1Test::logItemsAreWhatAReaderSays() {
    QFETCH(QString, text);
    QFETCH(int, boundary);
    QFETCH(int, side);
    QFETCH(int, offset);
    QFETCH(QString, item);
    QFETCH(int, start);

    LogView view;
    view.setPlainText(text);
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(&view)->textInterface();
    // The boundary went through the table as an int and is turned back into the enumeration here.
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int from = -1;
    int to = -1;
    const QString got = side < 0   ? reader->textBeforeOffset(offset, type, &from, &to)
                        : side > 0 ? reader->textAfterOffset(offset, type, &from, &to)
                                   : reader->textAtOffset(offset, type, &from, &to);
    QCOMPARE(got, item);
    QCOMPARE(from, start);
    // The table has no end column, as the end follows from the start and the item's length. For
    // the symbol above it is 1 + 2 = 3.
    QCOMPARE(to, start + static_cast<int>(item.size()));
}

void TForm1Test::logTellsAScreenReaderOfItsLinesBatchByBatch() {
    LogView view;
    view.resize(300, 120);
    MemoLog log(&view);
    RecordedNews recorded(&view);

    // What the box held when the reader came, the reader reads; it needs no news of it.
    log.Add("Usage: tool [RootPath] [FileMask]");
    QCoreApplication::processEvents();
    QVERIFY(recorded.Take().empty());
    // The greeting is 33 characters long, so the first inserted text is expected at offset 33,
    // right behind it.
    const int greeting = static_cast<int>(view.toPlainText().size());

    // The lines of a batch come as one insertion when it ends, and the caret stays.
    QString batchText;
    {
        MemoLog::Batch batch(log);
        for (int i = 0; i < 200; ++i) {
            log.Add("Processing \"Game" + std::to_string(i) + "\"...");
            log.ExtendLast("OK");
            // The line feed stands in front of each line, because the text inserted behind an
            // existing line begins with the separator.
            batchText += QString("\nProcessing \"Game%1\"...OK").arg(i);
        }
        QVERIFY(recorded.Take().empty());
    }
    std::vector<ReaderNews> news = recorded.Take();
    // One record for 200 lines and 200 extensions. It also shows that no caret event was sent,
    // which would make a screen reader jump to the end of the log.
    QCOMPARE(news.size(), std::size_t{1});
    QCOMPARE(news[0].type, QAccessible::TextInserted);
    QCOMPARE(news[0].position, greeting);
    QCOMPARE(news[0].text, batchText);

    // Lines added one by one come together once the events in hand are done.
    log.Add("1 path(es) recovered");
    log.Add("");
    QVERIFY(recorded.Take().empty());
    QCoreApplication::processEvents();
    news = recorded.Take();
    QCOMPARE(news.size(), std::size_t{1});
    // The second insertion starts where the first ended. Its text ends in a line feed because the
    // line added last is empty.
    QCOMPARE(news[0].position, greeting + static_cast<int>(batchText.size()));
    QCOMPARE(news[0].text, QString("\n1 path(es) recovered\n"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&view)->textInterface()->characterCount(),
             static_cast<int>(view.toPlainText().size()));

    // A selection tells where the caret went and what is selected, in offsets of the text.
    const int second = greeting + 1;
    // The second line starts behind the greeting's 33 characters and one line feed, at 34. Columns
    // 0 to 10 are therefore offsets 34 to 44, and the caret is told at 44, the end of the
    // selection.
    view.Select(LogView::Position{1, 0}, LogView::Position{1, 10});
    news = recorded.Take();
    QCOMPARE(news.size(), std::size_t{2});
    QCOMPARE(news[0].type, QAccessible::TextCaretMoved);
    QCOMPARE(news[0].position, second + 10);
    QCOMPARE(news[1].type, QAccessible::TextSelectionChanged);
    QCOMPARE(news[1].position, second);
    QCOMPARE(news[1].end, second + 10);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(second, second + 10));
    QCOMPARE(text->cursorPosition(), second + 10);
    // A reader that moves the caret moves the box's, and the selection goes.
    const int third = second + static_cast<int>(view.Line(1).size()) + 1;
    text->setCursorPosition(third + 5);
    QCOMPARE(view.Caret(), (LogView::Position{2, 5}));
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(recorded.Take().size(), std::size_t{2});

    // Emptied, the box tells the reader that all it knew of went.
    const QString known = view.toPlainText();
    log.Clear();
    news = recorded.Take();
    QVERIFY(!news.empty());
    // A reader has to be told the removed text itself, not just that the box is empty, so the text
    // is saved before Clear().
    QCOMPARE(news[0].type, QAccessible::TextRemoved);
    QCOMPARE(news[0].position, 0);
    QCOMPARE(news[0].text, known);
    QCOMPARE(text->characterCount(), 0);
}

void TForm1Test::logShowsTheLinesOfAFilterAlone() {
    LogView view;
    view.resize(400, 120);
    MemoLog log(&view);
    RecordedNews recorded(&view);
    // The log stores a kind as one byte for each line. Lines added with Add() get kNoOverviewKind,
    // so a filter by kind leaves out the greeting and the summary.
    constexpr auto kChanged = static_cast<std::uint8_t>(OverviewKind::Changed);
    constexpr auto kNoArchive = static_cast<std::uint8_t>(OverviewKind::NoArchive);
    log.Add("Usage: tool [RootPath] [FileMask]");
    log.AddOfKind("Processing \"A\"...", kNoArchive);
    log.AddOfKind("Wrong path in Exec command: \"A/old.7z\"", kNoArchive);
    log.AddOfKind("  game archive not found", kNoArchive);
    log.AddOfKind("Processing \"B\"...", kChanged);
    log.AddOfKind("Wrong path in Exec command: \"B/\u00e9t\u00e9.7z\"", kChanged);
    log.AddOfKind("Processing \"C\"...", kNoArchive);
    log.AddOfKind("  game archive not found", kNoArchive);
    log.Add("1 path(es) recovered");
    QCoreApplication::processEvents();
    QCOMPARE(view.Kinds(), (std::vector<std::uint8_t>{kNoOverviewKind, kNoArchive, kNoArchive,
                                                      kNoArchive, kChanged, kChanged, kNoArchive,
                                                      kNoArchive, kNoOverviewKind}));
    const QString whole = view.toPlainText();
    // The selection is made before the filter and spans lines that stay and lines that go. Its
    // news is dropped right after, so that the list starts with what the filter causes.
    view.Select(LogView::Position{2, 0}, LogView::Position{4, 3});
    recorded.Take();

    // LinesOfKind() gives numbers of log lines, here 1, 2, 3, 6 and 7, and ShowOnly() keeps
    // exactly those. Kinds() still has 9 elements afterwards, as it goes by the whole log and not
    // by the lines shown.
    view.ShowOnly(LinesOfKind(view.Kinds(), OverviewKind::NoArchive));
    const QStringList shown{"Processing \"A\"...", "Wrong path in Exec command: \"A/old.7z\"",
                            "  game archive not found", "Processing \"C\"...",
                            "  game archive not found"};
    const QString text = shown.join('\n');
    QVERIFY(view.Filtered());
    QCOMPARE(Lines(&view), shown);
    QCOMPARE(view.toPlainText(), text);
    QCOMPARE(view.CharacterCount(), text.size());
    QCOMPARE(view.Kinds().size(), std::size_t{9});
    // The selection went with the lines it was in; the box shows the first line shown.
    QCOMPARE(view.SelectedText(), QString());
    QCOMPARE(view.FirstVisibleLine(), 0);
    // Offsets, selection and copying count the lines shown alone.
    const qsizetype fourth = text.indexOf("Processing \"C\"");
    // The line of folder C is number 6 in the log but number 3 among the lines shown, and
    // positions count the latter.
    QCOMPARE(view.PositionOfOffset(fourth + 2), (LogView::Position{3, 2}));
    QCOMPARE(view.OffsetOf(LogView::Position{3, 2}), fourth + 2);
    QCOMPARE(view.TextBetween(fourth, text.size()), shown.mid(3).join('\n'));
    view.SelectAll();
    view.Copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
    // Column 28 is right behind "Wrong path in Exec command: ", so the selection begins at the
    // quote of the path, and it ends after the 6 characters "  game" of the next line shown.
    view.Select(LogView::Position{1, 28}, LogView::Position{2, 6});
    QCOMPARE(view.SelectedText(), QString("\"A/old.7z\"\n  game"));

    // The reader lost the text it knew and was told of the text shown, and reads it.
    std::vector<ReaderNews> news = recorded.Take();
    // Only the first two records are looked at, since caret and selection news may follow. The old
    // text has to be removed before the new one is inserted, or the reader would hold both.
    QVERIFY(news.size() >= 2);
    QCOMPARE(news[0].type, QAccessible::TextRemoved);
    QCOMPARE(news[0].position, 0);
    QCOMPARE(news[0].text, whole);
    QCOMPARE(news[1].type, QAccessible::TextInserted);
    QCOMPARE(news[1].position, 0);
    QCOMPARE(news[1].text, text);
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(&view)->textInterface();
    QCOMPARE(reader->characterCount(), static_cast<int>(text.size()));
    QCOMPARE(reader->text(0, -1), text);
    int start = -1;
    int end = -1;
    QCOMPARE(reader->textAtOffset(static_cast<int>(fourth) + 1, QAccessible::LineBoundary,
                                  &start, &end),
             QString("Processing \"C\"...\n"));
    QCOMPARE(start, static_cast<int>(fourth));

    // A hidden last line grows unseen; a line added while the filter is on shows, so that
    // nothing new goes unseen.
    log.ExtendLast(" (of 3 folders)");
    // The last log line is the summary, which the filter hides. ExtendLast() goes to that line and
    // not to the last one shown, so the visible text stays the same until ShowAll().
    QCOMPARE(view.toPlainText(), text);
    log.AddOfKind("Processing \"D\"...", kChanged);
    QCOMPARE(Lines(&view), shown + QStringList{"Processing \"D\"..."});
    QCOMPARE(reader->characterCount(), static_cast<int>(view.toPlainText().size()));

    // Every line again, as logged; numbers outside the log are left out of a filter.
    view.ShowAll();
    QVERIFY(!view.Filtered());
    QCOMPARE(view.toPlainText(), whole + " (of 3 folders)\nProcessing \"D\"...");
    QCOMPARE(reader->text(0, -1), view.toPlainText());
    view.ShowOnly({-1, 4, 99});
    QCOMPARE(Lines(&view), QStringList{"Processing \"B\"..."});
    // Emptied, the box shows every line it gets from then on.
    log.Clear();
    QVERIFY(!view.Filtered());
    log.Add("next");
    QCOMPARE(Lines(&view), QStringList{"next"});
}

void TForm1Test::everyControlHasANameADescriptionAndTheReadingOrder() {
    const auto form = Open({"/games"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* progress = form->findChild<QProgressBar*>("ProgressBar");
    QVERIFY(progress != nullptr);

    const std::pair<const char*, QString> named[] = {{"Memo1", "Activity log"},
                                                     {"Panel1", "Pass controls"},
                                                     {"Button1", "Recover"},
                                                     {"ChooseButton", "Choose storage\u2026"},
                                                     {"StopButton", "Stop"},
                                                     {"UndoButton", "Undo last pass"},
                                                     {"CheckButton", "Check"},
                                                     {"ProgressBar", "Progress"},
                                                     {"Overview", "Overview of the last run"}};
    // A fresh window's bar draws nothing.
    QCOMPARE(progress->text(), QString());
    for (const auto& [objectName, name] : named) {
        auto* widget = form->findChild<QWidget*>(objectName);
        QVERIFY2(widget != nullptr, objectName);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible != nullptr, objectName);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), objectName);
        // A button's description is its tooltip, so a reader hears what a mouse user sees, and one
        // text cannot be changed without the other.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(accessible->text(QAccessible::Description), button->toolTip());
        }
    }
    QVERIFY(!QAccessible::queryAccessibleInterface(form.get())
                 ->text(QAccessible::Description)
                 .isEmpty());

    // The log is a read-only multi-line text with no nameless parts.
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(form->findChild<LogView*>());
    QCOMPARE(log->role(), QAccessible::EditableText);
    QVERIFY(log->state().readOnly);
    QVERIFY(log->state().multiLine);
    QVERIFY(!log->state().editable);
    QVERIFY(log->state().focusable);
    QCOMPARE(log->childCount(), 0);
    QVERIFY(log->textInterface() != nullptr);

    // Tab goes as the eye reads: the log above, then Check, which sees before Recover writes, then
    // the buttons from left to right.
    QStringList order;
    QWidget* widget = form->findChild<LogView*>();
    // The focus chain is a ring, so the walk ends when it is back at the log. The limit of 20
    // names stops it if the chain goes round without coming to the log. Disabled buttons are
    // listed too, since only the focus policy is asked, which is why Stop and Undo appear here
    // though Tab passes them by while they are grey.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            order << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != form->findChild<LogView*>() && order.size() < 20);
    QCOMPARE(order, (QStringList{"Memo1", "CheckButton", "Button1", "ChooseButton", "StopButton",
                                 "UndoButton"}));
    int left = -1;
    // The first two names are left out: the log lies above the panel, and Check comes early in the
    // tab order whatever its place in the row. The others have to stand strictly left to right.
    for (const QString& name : order.mid(2)) {
        const int x = form->findChild<QWidget*>(name)->geometry().x();
        QVERIFY2(x > left, qPrintable(name));
        left = x;
    }
}

void TForm1Test::keyboardReachesRecoverOnlyThroughTab() {
    TempFolder storage;
    QVERIFY(QDir::setCurrent(QString::fromStdString(storage.Path())));
    const auto form = Open({QString::fromStdString(storage.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* button = form->findChild<QPushButton*>("Button1");
    const QStringList greeting = Lines(memo);

    QCOMPARE(QApplication::focusWidget(), memo);
    // None of these keys may start a run while the log has the focus, although Recover is the
    // default button. The log must not take typed text either.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    QCOMPARE(Lines(memo), greeting);
    QVERIFY(form->isVisible());

    // Check comes first, before Recover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->findChild<QPushButton*>("CheckButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(PassEnds(*form));
    // The storage is an empty folder, so a run adds just this one line, and each further run is
    // easy to count.
    QCOMPARE(Lines(memo), greeting + QStringList{"Nothing to recover"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo), greeting + QStringList({"Nothing to recover", "Nothing to recover"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(Lines(memo).size(), greeting.size() + 2);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Stop and Undo are disabled, so Tab goes from the chooser straight back to the log.
    QCOMPARE(QApplication::focusWidget(), form->findChild<QPushButton*>("ChooseButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), memo);
    // The temporary folder is the current one and is about to go. The process moves elsewhere
    // first, so that later tests do not start in a folder that no longer exists.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void TForm1Test::recoverShowsTheKeyboardFocus() {
    const auto form = Open({"/games"});
    QVERIFY(ShowActive(*form));
    auto* button = form->findChild<QPushButton*>("Button1");
    QVERIFY(button->isDefault());
    // Taken before the button has had the focus. The two pictures are compared whole, so any
    // visible difference counts, and the first one is used again below to show that the frame goes
    // away.
    const QImage withoutFocus = button->grab().toImage();

    // Check comes first, before Recover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->findChild<QPushButton*>("CheckButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    const QImage withFocus = button->grab().toImage();
    QVERIFY(withFocus != withoutFocus);

    // A click gives the focus too, and the frame shows as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!button->hasFocus());
    QCOMPARE(button->grab().toImage(), withoutFocus);
    button->setFocus(Qt::MouseFocusReason);
    QCOMPARE(button->grab().toImage(), withFocus);
}

void TForm1Test::recoverRunsAPassOverTheStorage_data() {
    AddCaseRows(kPassCases);
}

void TForm1Test::recoverRunsAPassOverTheStorage() {
    QFETCH(int, index);
    const PassCase& c = kPassCases.at(static_cast<std::size_t>(index));
    TempFolder storage;
    for (const FixtureFile& file : c.files) {
        storage.Write(file.path, file.content);
    }
    for (const char* folder : c.folders) {
        storage.MakeFolder(folder);
    }
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    QStringList expected = Lines(memo);

    // The passes of a case run one after the other in the same window on the same files, so a
    // second pass sees what the first one wrote. The log is not cleared between them, and the
    // expected lines add up.
    for (const std::vector<std::string>& pass : c.passes) {
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(PassEnds(*form));
        expected << ToQt(pass);
        QCOMPARE(Lines(memo), expected);
    }
    for (const FixtureFile& file : c.after) {
        QCOMPARE(storage.Read(file.path), file.content);
    }
    QVERIFY(shown_.isEmpty());
}

// Another run holds the storage: the log says who, no message box comes, nothing is written,
// and Recover is ready for another try, which goes through once the other run has ended.
void TForm1Test::aStorageThatAnotherRunWritesIsToldInTheLog() {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", "[Desktop Entry]\nExec=runner Alpha/old.7z\n");
    storage.Write("Alpha/new.7z", "");
    const StorageRoot root(storage.Path());
    WriterLockSettings holder;
    holder.program = "tarnwick-cli";
    // The lock is taken by this very process under the name of another program, which is why the
    // process id expected in the log is the test's own.
    auto held = std::make_unique<WriterLock>(root, holder);

    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* button = form->findChild<QPushButton*>("Button1");
    const QStringList greeting = Lines(memo);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    const QString told = "another run is writing this storage: tarnwick-cli, pid " +
                         QString::number(QCoreApplication::applicationPid());
    QCOMPARE(Lines(memo).size(), greeting.size() + 1);
    // Only the beginning is compared, as the line goes on with details that differ from run to
    // run.
    QVERIFY2(Lines(memo).back().startsWith(told), qPrintable(Lines(memo).back()));
    QVERIFY(shown_.isEmpty());
    QVERIFY(button->isEnabled());
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), "[Desktop Entry]\nExec=runner Alpha/old.7z\n");

    // Releases the lock. The same window then has to succeed on the next click, without being
    // opened again.
    held.reset();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), "[Desktop Entry]\nExec=runner Alpha/new.7z\n");
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::helpAndVersionAnswerWithoutAWindow() {
    // With no display at all, a program that started Qt would fail here.
    const ScopedEnvironment display("DISPLAY", "");
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", "");
    // A test run may itself use a platform plugin that needs no display, and the started program
    // would inherit it. With xcb named and DISPLAY unset, starting Qt's GUI fails, so the answers
    // below can only come from before that point.
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");

    const ProgramRun help = RunProgram(TARNWICK_WINDOW_PROGRAM, {"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(QString::fromStdString(help.out).startsWith("Usage: tarnwick [RootPath] [FileMask]\n"));
    const ProgramRun version = RunProgram(TARNWICK_WINDOW_PROGRAM, {"/games", "--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(QString::fromStdString(version.out), QString("tarnwick " TARNWICK_VERSION "\n"));
    const ProgramRun unknown = RunProgram(TARNWICK_WINDOW_PROGRAM, {"--bogus"});
    // An unknown option is an error: status 2 and nothing on the standard output, where a script
    // might otherwise take a message for a result.
    QCOMPARE(unknown.status, 2);
    QCOMPARE(QString::fromStdString(unknown.out), QString());
}

void TForm1Test::passRunsOffTheGuiThreadAndStartsNoSecondPass() {
    TempFolder storage;
    MakeGameFolders(storage, 5);
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* recover = form->findChild<QPushButton*>("Button1");
    auto* stop = form->findChild<QPushButton*>("StopButton");
    auto* progress = form->findChild<QProgressBar*>("ProgressBar");
    QVERIFY(stop && progress);
    QCOMPARE(stop->text(), QString("Stop"));
    QVERIFY(!stop->isEnabled());
    const QStringList greeting = Lines(memo);

    // Check comes first, before Recover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->findChild<QPushButton*>("CheckButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), recover);
    QTest::keyClick(recover, Qt::Key_Return);
    QVERIFY(form->PassRunning());
    QVERIFY(!recover->isEnabled());
    QVERIFY(stop->isEnabled());
    // The run is on its own thread, so Reached() and the widgets are polled. The gate's count says
    // that the run finished a folder, and the bar's value that the window has heard of it; both
    // are awaited before the log is read.
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 1, kEventLimit);
    QCOMPARE(progress->maximum(), 5);
    // A screen reader hears what the bar draws.
    QCOMPARE(QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name),
             QString("1 of 5 folders"));
    QCOMPARE(progress->text(), QString("1 of 5 folders"));
    QTRY_COMPARE_WITH_TIMEOUT(Lines(memo), greeting + FolderLines(1, 1), kEventLimit);

    // The window handles input meanwhile; what is meant for Recover starts nothing.
    QTest::mouseClick(recover, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), memo);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    // Lets exactly one more folder through, so the state after two folders can be seen before the
    // run is let go.
    gate.Step();
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 2, kEventLimit);
    QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 2, kEventLimit);
    QCOMPARE(progress->accessibleName(), QString("2 of 5 folders"));
    QCOMPARE(Lines(memo), greeting + FolderLines(1, 2));

    gate.Open();
    QVERIFY(PassEnds(*form));
    const QStringList onePass = greeting + FolderLines(1, 5) + QStringList{"Nothing to recover"};
    QCOMPARE(Lines(memo), onePass);
    QCOMPARE(progress->value(), 5);
    QCOMPARE(progress->accessibleName(), QString("5 of 5 folders"));
    QVERIFY(recover->isEnabled());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(QApplication::focusWidget(), recover);
    // A second run started by the earlier input would need a moment to show, so the events are
    // turned for 100 ms before the log is compared again.
    QTest::qWait(100);
    QVERIFY(!form->PassRunning());
    QCOMPARE(Lines(memo), onePass);
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::stopEndsThePassAfterTheFolderInHand_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop") << false;
    QTest::newRow("Escape") << true;
}

void TForm1Test::stopEndsThePassAfterTheFolderInHand() {
    QFETCH(bool, escape);
    TempFolder storage;
    MakeGameFolders(storage, 5);
    // Replaces the state that MakeGameFolders() gave Game1 with one that has something to recover.
    // That way the test shows that a change made before the stop stays written and is counted.
    storage.Write("Game1/Game1.desktop", DesktopEntry("runner Game1/old.7z"));
    storage.Write("Game1/new.7z", "");
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* stop = form->findChild<QPushButton*>("StopButton");
    const QStringList greeting = Lines(memo);

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    // The run is held after the second folder when Stop is pressed. That folder is the one in
    // hand, so the log ends with "Stopped after 2 of 5 folders" once the gate opens.
    gate.Step();
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 2, kEventLimit);
    if (escape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    // Stop is greyed at once, while the run is still held, so the user sees that the request was
    // taken.
    QVERIFY(!stop->isEnabled());
    gate.Open();
    QVERIFY(PassEnds(*form));
    const QStringList stopped =
        greeting +
        QStringList{"Processing \"Game1\"...", "Wrong path in Exec command: \"Game1/old.7z\"",
                    "  changed to: \"Game1/new.7z\""} +
        FolderLines(2, 2) + QStringList{"Stopped after 2 of 5 folders", "1 path(es) recovered"};
    QCOMPARE(Lines(memo), stopped);
    QCOMPARE(form->findChild<QProgressBar*>("ProgressBar")->value(), 2);
    QCOMPARE(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/new.7z"));
    QVERIFY(form->isVisible());
}

void TForm1Test::closingDuringAPassStopsItThenCloses() {
    TempFolder storage;
    for (const char* game : {"Game1", "Game2", "Game3"}) {
        const std::string name(game);
        storage.Write(name + "/" + name + ".desktop", DesktopEntry("runner " + name + "/old.7z"));
        storage.Write(name + "/new.7z", "");
    }
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");

    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    // The window stays open while the folder in hand is being finished. The close asked for is
    // remembered and carried out when the run has ended, without another key.
    QVERIFY(form->isVisible());
    gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), kEventLimit);
    QVERIFY(!form->PassRunning());
    // Both closing lines of the run are in the log before the window goes, as after an ordinary
    // stop.
    QCOMPARE(Lines(memo).mid(Lines(memo).size() - 2),
             (QStringList{"Stopped after 1 of 3 folders", "1 path(es) recovered"}));
    // The folder in hand was rewritten in full, and no later one was touched.
    QCOMPARE(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/new.7z"));
    QCOMPARE(storage.Read("Game2/Game2.desktop"), DesktopEntry("runner Game2/old.7z"));
    // The listing names just the two files, so no temporary file of the rewrite was left behind.
    QCOMPARE(storage.Listing("Game1"), std::string("Game1.desktop new.7z"));
}

void TForm1Test::undoRestoresTheLastPassOffTheGuiThread() {
    TempFolder storage;
    // Bytes that a careless rewrite would not keep: a comment, a blank line, CRLF, no final end.
    const std::string alpha =
        "# kept\r\n[Desktop Entry]\r\nName=Alpha\r\n\r\nExec=run Alpha/old.7z";
    // A quoted path with an option behind it, so the undo has to bring back the quotes and the
    // rest of the line too.
    const std::string charlie = DesktopEntry("runner \"Charlie/old.7z\" --full");
    storage.Write("Alpha/Alpha.desktop", alpha);
    storage.Write("Alpha/new.7z", "");
    storage.MakeFolder("Bravo");
    storage.Write("Charlie/Charlie.desktop", charlie);
    storage.Write("Charlie/new.7z", "");
    const auto form = Open({QString::fromStdString(storage.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* recover = form->findChild<QPushButton*>("Button1");
    auto* choose = form->findChild<QPushButton*>("ChooseButton");
    auto* stop = form->findChild<QPushButton*>("StopButton");
    auto* undo = form->findChild<QPushButton*>("UndoButton");
    QVERIFY(undo != nullptr);
    QCOMPARE(undo->text(), QString("Undo last pass"));
    QCOMPARE(undo->parentWidget()->objectName(), QString("Panel1"));
    const QStringList greeting = Lines(memo);

    // Nothing to undo before the first pass: the button is grey and Ctrl+Z does nothing.
    QVERIFY(!undo->isEnabled());
    // The shortcut has to follow the button's state. A Ctrl+Z that worked while the button is grey
    // would start an undo with nothing to undo.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!form->PassRunning());
    QCOMPARE(Lines(memo), greeting);

    QTest::mouseClick(recover, Qt::LeftButton);
    QVERIFY(!undo->isEnabled());
    QVERIFY(PassEnds(*form));
    QVERIFY(storage.Read("Alpha/Alpha.desktop") != alpha);
    QVERIFY(storage.Read("Charlie/Charlie.desktop") != charlie);
    QVERIFY(undo->isEnabled());
    const QStringList afterPass = Lines(memo);
    QCOMPARE(afterPass.last(), QString("2 path(es) recovered"));

    // The undo is held after its first file, newest first.
    PassGate gate;
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    undo->setFocus();
    QTest::keyClick(undo, Qt::Key_Space);
    QVERIFY(form->PassRunning());
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    // Two lines are there while the undo is held: its heading and the first file. Charlie was
    // written last in the pass and is therefore restored first.
    QTRY_COMPARE_WITH_TIMEOUT(Lines(memo).size(), afterPass.size() + 2, kEventLimit);
    const QStringList undoLines = Lines(memo).mid(afterPass.size());
    QVERIFY2(undoLines.at(0).startsWith("Undoing the pass of 20"), qPrintable(undoLines.at(0)));
    QCOMPARE(undoLines.at(1), QString("  restored: \"Charlie/Charlie.desktop\""));
    QVERIFY(!recover->isEnabled());
    QVERIFY(!choose->isEnabled());
    QVERIFY(!undo->isEnabled());
    // Stop is grey because an undo cannot be stopped. For the same reason the Escape sent further
    // down has no effect, and both files are restored.
    QVERIFY(!stop->isEnabled());
    QCOMPARE(QApplication::focusWidget(), memo);

    // Clicks and keys meant for Recover, Undo or the chooser start nothing, then or later.
    int asked = 0;
    // Counts how often the dialog would have opened and answers with an empty path, as a cancelled
    // dialog does. No real dialog can block the test this way.
    form->SetFolderDialog([&asked](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    QTest::mouseClick(recover, Qt::LeftButton);
    QTest::mouseClick(undo, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    gate.Open();
    QVERIFY(PassEnds(*form));
    QCOMPARE(
        Lines(memo).mid(afterPass.size()),
        undoLines + QStringList({"  restored: \"Alpha/Alpha.desktop\"", "2 file(s) restored"}));
    // Compared byte for byte, so the line ends, the blank line, the comment and the missing end of
    // the last line all have to be back.
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), alpha);
    QCOMPARE(storage.Read("Charlie/Charlie.desktop"), charlie);
    QCOMPARE(asked, 0);

    // The pass is undone: nothing is left to undo, and Recover is back.
    QVERIFY(!undo->isEnabled());
    QVERIFY(recover->isEnabled());
    QVERIFY(choose->isEnabled());
    // The focus stays in the log, as the Undo button that started the run is disabled now and
    // cannot take it.
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(!form->PassRunning());
    // An undo of two files adds four lines: the heading, one line for each file and the count. The
    // Ctrl+Z just sent has added none.
    QCOMPARE(Lines(memo).size(), afterPass.size() + 4);
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::undoFollowsTheJournalOfTheStorage() {
    TempFolder storage;
    TempFolder empty;
    const std::string before = DesktopEntry("runner Alpha/old.7z");
    const std::string entry = storage.Write("Alpha/Alpha.desktop", before);
    storage.Write("Alpha/new.7z", "");
    const QString root = QString::fromStdString(storage.Path());
    {
        // This window is destroyed before the next one opens, so what the second one knows of the
        // pass comes from the journal in the storage and not from memory.
        const auto first = Open({root});
        first->findChild<QPushButton*>("Button1")->click();
        QVERIFY(PassEnds(*first));
    }

    // A window opened on a storage whose journal holds a pass offers to undo it; another storage
    // without one does not.
    const auto form = Open({root});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* undo = form->findChild<QPushButton*>("UndoButton");
    // The journals are read off the window's thread: the answer comes a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(undo->isEnabled(), kEventLimit);
    // Captured by reference in the dialog below, so the test changes the folder that will be
    // chosen by assigning to this variable.
    QString answer = QString::fromStdString(empty.Path());
    form->SetFolderDialog([&answer](QWidget*, const QString&) { return answer; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!undo->isEnabled());
    // The answer for the empty storage comes from another thread, so one that wrongly enabled the
    // button would come late. The wait gives it time to show.
    QTest::qWait(50);
    QVERIFY(!undo->isEnabled());
    answer = root;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!undo->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(undo->isEnabled(), kEventLimit);

    // A file that cannot be written ends the undo: the display comes on the GUI thread after the
    // lines before it, and the pass is still there to undo.
    QCOMPARE(::chmod(entry.c_str(), 0444), 0);
    const QStringList beforeUndo = Lines(memo);
    QStringList logWhenShown;
    bool onGuiThread = false;
    application_.SetExceptionDisplay([&](const QString& text) {
        shown_ << text;
        // The log is copied at the moment the message appears. Comparing it later with the final
        // log proves that the lines were all shown before the message and that none followed it.
        logWhenShown = Lines(memo);
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    QCOMPARE(shown_.size(), 1);
    QVERIFY2(shown_.front().startsWith(QString::fromStdString("Unable to write to " + entry)),
             qPrintable(shown_.front()));
    // The failed undo adds its heading alone. The file still holds the new path and Undo stays
    // enabled, so the same pass can be undone once the file is writable again.
    QCOMPARE(Lines(memo).size(), beforeUndo.size() + 1);
    QVERIFY(Lines(memo).last().startsWith("Undoing the pass of "));
    QCOMPARE(logWhenShown, Lines(memo));
    QVERIFY(onGuiThread);
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), DesktopEntry("runner Alpha/new.7z"));
    QVERIFY(undo->isEnabled());

    QCOMPARE(::chmod(entry.c_str(), 0644), 0);
    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    // Two headings are skipped: that of the failed undo by the first mid(), and that of the second
    // by mid(1), as it holds the time of the pass.
    QCOMPARE(Lines(memo).mid(beforeUndo.size() + 1).mid(1),
             QStringList({"  restored: \"Alpha/Alpha.desktop\"", "1 file(s) restored"}));
    QCOMPARE(storage.Read("Alpha/Alpha.desktop"), before);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(shown_.size(), 1);
}

void TForm1Test::barTellsTheStateOfTheWindow_data() {
    AddCaseRows(kBarCases);
}

void TForm1Test::barTellsTheStateOfTheWindow() {
    QFETCH(int, index);
    const BarCase& c = kBarCases.at(static_cast<std::size_t>(index));
    TempFolder folder;
    // The storage is a folder inside the temporary one, so that one case can remove it completely
    // while the temporary folder itself stays.
    const std::string root = folder.MakeFolder("Games") + "/";
    for (const FixtureFile& file : kBarStorage) {
        folder.Write(std::string("Games/") + file.path, file.content);
    }
    const std::string other = folder.MakeFolder("Other");
    PassGate gate;
    // Both gates outlive the window, whose undo cannot be stopped and waits on its gate.
    PassGate undoGate;
    const auto form = Open({QString::fromStdString(root)});
    const GateOpener opener{gate};
    const GateOpener undoOpener{undoGate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    QVERIFY(ShowActive(*form));
    auto* recover = form->findChild<QPushButton*>("Button1");
    auto* progress = form->findChild<QProgressBar*>("ProgressBar");
    // A pass held after its first folder unless the gate is open.
    const auto recoverHeld = [&] {
        // The waits are inside a lambda, so a failed one leaves the lambda and not the test. It is
        // still recorded as a failure.
        QTest::mouseClick(recover, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
        QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 1, kEventLimit);
    };
    const auto recoverAll = [&] {
        // The gate is opened before the click, so the run goes through without being held.
        gate.Open();
        QTest::mouseClick(recover, Qt::LeftButton);
        QVERIFY(PassEnds(*form));
    };
    const auto undo = [&](bool held) {
        // A pass has to come first, or there would be nothing to undo. That pass leaves `gate`
        // open, where it could no longer hold anything, so the undo is given a gate of its own.
        recoverAll();
        form->SetPassBatching(std::chrono::milliseconds(0), undoGate.Observer());
        if (!held) {
            undoGate.Open();
        }
        QTest::mouseClick(form->findChild<QPushButton*>("UndoButton"), Qt::LeftButton);
        if (held) {
            QTRY_COMPARE_WITH_TIMEOUT(undoGate.Reached(), 1, kEventLimit);
            QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 1, kEventLimit);
        } else {
            QVERIFY(PassEnds(*form));
        }
    };

    // Each case brings the window to one moment and leaves it there, and the same checks of the
    // bar then follow for all of them. In the cases with a held run the openers let it go when the
    // test ends.
    switch (c.moment) {
        case BarMoment::Fresh:
            break;
        case BarMoment::DuringPass:
            recoverHeld();
            break;
        case BarMoment::AfterPass:
            recoverAll();
            break;
        case BarMoment::AfterStop:
            recoverHeld();
            QTest::mouseClick(form->findChild<QPushButton*>("StopButton"), Qt::LeftButton);
            gate.Open();
            QVERIFY(PassEnds(*form));
            break;
        case BarMoment::AfterError:
            // With the storage gone the run fails as a whole, and the message goes to the display
            // once.
            QVERIFY(QDir(QString::fromStdString(root)).removeRecursively());
            recoverAll();
            QCOMPARE(shown_.size(), 1);
            break;
        case BarMoment::AfterWriteError:
            // Here a single entry cannot be written, so the run fails part of the way, which gives
            // the bar another state than a storage that is missing.
            QCOMPARE(::chmod((root + kBarReadOnlyEntry).c_str(), 0444), 0);
            recoverAll();
            QCOMPARE(shown_.size(), 1);
            break;
        case BarMoment::DuringUndo:
            undo(true);
            break;
        case BarMoment::AfterUndo:
            undo(false);
            break;
        case BarMoment::AfterChoosing:
            recoverAll();
            form->SetFolderDialog(
                [&other](QWidget*, const QString&) { return QString::fromStdString(other); });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(form->RootPath(), other + "/");
            break;
    }
    QCOMPARE(progress->text(), QString(c.text));
    QCOMPARE(progress->value(), c.done);
    QCOMPARE(progress->maximum(), c.limit);
    QCOMPARE(progress->minimum(), 0);
    // Still so a moment later: nothing animates or comes late.
    QTest::qWait(50);
    QCOMPARE(progress->text(), QString(c.text));
    QCOMPARE(progress->maximum(), c.limit);
}

void TForm1Test::choosingAStorageGivesRecoverTheFocus() {
    TempFolder storage;
    const auto form = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, kInstalled);
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* recover = form->findChild<QPushButton*>("Button1");
    QCOMPARE(QApplication::focusWidget(), memo);

    // Cancelled, the focus stays where it was.
    QString answer;
    form->SetFolderDialog([&answer](QWidget*, const QString&) { return answer; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), memo);

    // From the log with Ctrl+O, and from the chooser's button with Space: Space then runs the
    // pass.
    answer = QString::fromStdString(storage.Path());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), recover);
    auto* choose = form->findChild<QPushButton*>("ChooseButton");
    choose->setFocus();
    QTest::keyClick(choose, Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), recover);
    // Taken after both choices were logged, so that what follows in the log is the run's own line.
    const int before = Lines(memo).size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo).mid(before), QStringList{"Nothing to recover"});
    // After the pass the focus is back on the button that started it.
    QCOMPARE(QApplication::focusWidget(), recover);
}

void TForm1Test::closingDuringAnUndoSaysSoAndClosesWhenItHasEnded() {
    TempFolder storage;
    for (const FixtureFile& file : kBarStorage) {
        storage.Write(file.path, file.content);
    }
    const auto form = Open({QString::fromStdString(storage.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    form->findChild<QPushButton*>("Button1")->click();
    QVERIFY(PassEnds(*form));

    PassGate gate;
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    form->findChild<QPushButton*>("UndoButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    // Both closing keys are sent while the undo is held. The notice has to appear once and not
    // once for each key, which the count of 1 below checks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(form->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Lines(memo).filter("The window closes once the undo has finished").size(), 1, kEventLimit);
    gate.Open();
    // Opening the gate is all that is needed: the window closes by itself when the undo has ended,
    // and the files checked below show that it was not cut short.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), kEventLimit);
    QVERIFY(!form->PassRunning());
    // The undo went to its end: both files are as they were before the pass.
    QCOMPARE(Lines(memo).last(), QString("2 file(s) restored"));
    QCOMPARE(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/old.7z"));
    QCOMPARE(storage.Read("Game2/Game2.desktop"), DesktopEntry("runner Game2/old.7z"));
}

void TForm1Test::checkShowsWhatRecoverWouldDoAndWritesNothing_data() {
    AddCaseRows(kCheckCases);
}

void TForm1Test::checkShowsWhatRecoverWouldDoAndWritesNothing() {
    QFETCH(int, index);
    const CheckCase& c = kCheckCases.at(static_cast<std::size_t>(index));
    TempFolder storage;
    for (const FixtureFile& file : c.files) {
        storage.Write(file.path, file.content);
    }
    for (const char* folder : c.folders) {
        storage.MakeFolder(folder);
    }
    // Taken before the window opens, so that a file made by opening the window or by either of the
    // two checks would show in the later comparison.
    const std::string listing = storage.Listing();
    const auto form = Open({QString::fromStdString(storage.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* check = form->findChild<QPushButton*>("CheckButton");
    QVERIFY(check != nullptr);
    QCOMPARE(check->text(), QString("Check"));
    QCOMPARE(check->accessibleName(), QString("Check"));
    QVERIFY(!check->toolTip().isEmpty());
    QVERIFY(check->isEnabled());
    const QStringList greeting = Lines(memo);

    // Tab goes from the log to Check, then to Recover.
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), check);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo), greeting + ToQt(c.lines));
    // A check gives the focus back to its own button, and not to Recover, so that pressing Space
    // again repeats the harmless run and not the one that writes.
    QCOMPARE(QApplication::focusWidget(), check);
    // Ctrl+K from the log does the same, and nothing is written, no journal either.
    memo->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo), greeting + ToQt(c.lines) + ToQt(c.lines));
    QCOMPARE(storage.Listing(), listing);
    for (const FixtureFile& file : c.files) {
        QCOMPARE(storage.Read(file.path), file.content);
    }
    QVERIFY(!QFileInfo::exists(QString::fromStdString(storage.Path() + ".tarnwick")));
    QVERIFY(!form->findChild<QPushButton*>("UndoButton")->isEnabled());

    // The command line's dry run says the same.
    const ProgramRun cli = RunProgram(TARNWICK_CLI_PROGRAM, {"--dry-run", storage.Path()});
    QCOMPARE(QString::fromStdString(cli.out).split('\n', Qt::SkipEmptyParts), ToQt(c.lines));

    // Recover, the next in the tab order, runs a real pass after a Check.
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->findChild<QPushButton*>("Button1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(PassEnds(*form));
    // The lines of a check are worded with "would". Their absence, and the journal folder that now
    // exists, prove that Recover wrote after the check and did not repeat it.
    QVERIFY(!Lines(memo).last().contains("would"));
    QVERIFY(QFileInfo::exists(QString::fromStdString(storage.Path() + ".tarnwick")));
}

void TForm1Test::stopEndsACheckAfterTheFolderInHand() {
    TempFolder storage;
    MakeGameFolders(storage, 5);
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* progress = form->findChild<QProgressBar*>("ProgressBar");
    const QStringList greeting = Lines(memo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QString("1 of 5 folders"), kEventLimit);
    QVERIFY(!form->findChild<QPushButton*>("Button1")->isEnabled());
    QVERIFY(!form->findChild<QPushButton*>("CheckButton")->isEnabled());
    // Escape comes while the check is held after its first folder. That folder is finished
    // already, so it is counted and the other four are not begun.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    gate.Open();
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo), (greeting + FolderLines(1, 1) +
                           QStringList{"Stopped after 1 of 5 folders", "Nothing to recover"}));
    QCOMPARE(progress->text(), QString("Stopped after 1 of 5 folders"));
    // The overview counts the folders done before the stop.
    QCOMPARE(OverviewTexts(*form), (QStringList{"All", "1 desktop entry not found"}));
    QTest::mouseClick(EntryNamed(*form, "1 desktop entry not found"), Qt::LeftButton);
    QCOMPARE(Lines(memo), FolderLines(1, 1));
}

// The storages of the check whose overview is compared with the command line's.
enum class OverviewStorage { Mixed, OneKind, NoFolders };

void TForm1Test::overviewOfACheckCountsWhatTheCommandLineTells_data() {
    QTest::addColumn<int>("storage");
    QTest::newRow("folders of many kinds") << static_cast<int>(OverviewStorage::Mixed);
    QTest::newRow("folders of one kind") << static_cast<int>(OverviewStorage::OneKind);
    QTest::newRow("no folders") << static_cast<int>(OverviewStorage::NoFolders);
}

void TForm1Test::overviewOfACheckCountsWhatTheCommandLineTells() {
    QFETCH(int, storage);
    TempFolder folder;
    TempFolder outside;
    switch (static_cast<OverviewStorage>(storage)) {
        case OverviewStorage::Mixed:
            LayOutMixedStorage(folder, outside);
            break;
        case OverviewStorage::OneKind:
            MakeGameFolders(folder, 4);
            break;
        case OverviewStorage::NoFolders:
            break;
    }
    const QMap<QString, QByteArray> before = Snapshot(folder.Path());
    const auto form = Open({QString::fromStdString(folder.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    QVERIFY(OverviewTexts(*form).isEmpty());
    // The number of lines before the check, by which the log is cut below, so that only the lines
    // of the run are split into folders.
    const int greeting = Lines(memo).size();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    const QStringList log = Lines(memo);

    // The entries count the kinds of the command line's dry run over the same storage, in the
    // overview's order, after "All", which is chosen.
    const CommandLineOverview cli = ReadCommandLineOverview(folder.Path());
    QVERIFY(cli.read);
    // Builds the expected entries from the command line's counts. The second argument is true
    // because this run is a check, which words a kind as "would change" where a real run says
    // "changed".
    const std::vector<OverviewEntry> entries = OverviewEntries(cli.counts, true);
    QStringList expected;
    if (!entries.empty()) {
        expected << "All";
    }
    for (const OverviewEntry& entry : entries) {
        expected << QString::fromStdString(entry.text);
    }
    QCOMPARE(OverviewTexts(*form), expected);
    if (static_cast<OverviewStorage>(storage) == OverviewStorage::Mixed) {
        // Written out in full, since the list above comes from the same OverviewEntries() that the
        // window may use, and a mistake there would pass on both sides. The counts add up to the
        // ten folders of the mixed storage.
        QCOMPARE(expected, (QStringList{"All", "2 would change", "2 OK", "1 archive not found",
                                        "1 not recognised", "1 no path in Exec",
                                        "2 desktop entry not found", "1 left alone"}));
    }
    if (!entries.empty()) {
        QVERIFY(EntryNamed(*form, "All")->isChecked());
    }
    QVERIFY(!memo->Filtered());

    // Each entry shows exactly the lines of its folders, in order, as they were logged; every
    // entry's folders are as many as it says.
    const auto blocks = FolderBlocks(log.mid(greeting));
    // The window logs one block for each folder that the command line reports, so no folder is
    // missing or shown twice before the filters are tried.
    QCOMPARE(blocks.size(), cli.folders.size());
    for (const OverviewEntry& entry : entries) {
        // The expected lines are gathered from the unfiltered log by the kind the command line
        // gives each folder. The filter is thus checked against a second source and not against
        // the log's own record of kinds.
        QStringList lines;
        int folders = 0;
        for (const auto& [name, block] : blocks) {
            QVERIFY2(cli.folders.count(name) == 1, qPrintable(name));
            if (cli.folders.at(name) == entry.kind) {
                lines << block;
                ++folders;
            }
        }
        QCOMPARE(folders, entry.count);
        QPushButton* button = EntryNamed(*form, QString::fromStdString(entry.text));
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QString::fromStdString(entry.text));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isChecked());
        QVERIFY(memo->Filtered());
        QCOMPARE(Lines(memo), lines);
        // The filter hides lines but does not drop them: the kinds still go by the full log, which
        // "All" brings back at the end.
        QCOMPARE(memo->Kinds().size(), static_cast<std::size_t>(log.size()));
    }
    if (!entries.empty()) {
        QTest::mouseClick(EntryNamed(*form, "All"), Qt::LeftButton);
    }
    QCOMPARE(Lines(memo), log);

    // A check writes nothing, and no journal either.
    QCOMPARE(Snapshot(folder.Path()), before);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(folder.Path() + ".tarnwick")));
    QVERIFY(shown_.isEmpty());
}

// The overview tells of the last run alone: a run's start empties it and shows every line, its
// end shows its own kinds, and so does choosing a storage.
void TForm1Test::overviewFollowsEachRunAndTheStorage() {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    storage.MakeFolder("Bravo");
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    const QStringList bravo{"Processing \"Bravo\"...",
                            "  desktop entry not found: \"Bravo/Bravo.desktop\""};

    gate.Open();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    QCOMPARE(OverviewTexts(*form),
             (QStringList{"All", "1 would change", "1 desktop entry not found"}));
    QCOMPARE(EntryNamed(*form, "1 would change")->toolTip(),
             QString("Show only the lines of the folders with: would change"));
    QTest::mouseClick(EntryNamed(*form, "1 desktop entry not found"), Qt::LeftButton);
    QCOMPARE(Lines(memo), bravo);
    // The comma first turns the filter off and then reads the lines, so that the whole log is kept
    // for the comparison below. The filter is switched off behind the strip's back here, so the
    // next line clicks the entry again to have it on when Recover starts.
    const QStringList afterCheck = (memo->ShowAll(), Lines(memo));
    QTest::mouseClick(EntryNamed(*form, "1 desktop entry not found"), Qt::LeftButton);

    // Recover, held after its first folder: the overview is empty and the log whole meanwhile.
    PassGate held;
    const GateOpener heldOpener{held};
    form->SetPassBatching(std::chrono::milliseconds(0), held.Observer());
    QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(OverviewTexts(*form).isEmpty());
    QVERIFY(!memo->Filtered());
    QTRY_COMPARE_WITH_TIMEOUT(held.Reached(), 1, kEventLimit);
    // The run is held after Alpha, whose three lines are its "Processing" line, the wrong path and
    // the change. The lines of the check before them are all visible again.
    QTRY_COMPARE_WITH_TIMEOUT(Lines(memo).size(), afterCheck.size() + 3, kEventLimit);
    QCOMPARE(Lines(memo).mid(0, afterCheck.size()), afterCheck);
    held.Open();
    QVERIFY(PassEnds(*form));
    QCOMPARE(OverviewTexts(*form), (QStringList{"All", "1 changed", "1 desktop entry not found"}));
    QVERIFY(EntryNamed(*form, "All")->isChecked());
    QCOMPARE(EntryNamed(*form, "1 changed")->toolTip(),
             QString("Show only the lines of the folders with: changed"));
    QCOMPARE(EntryNamed(*form, "All")->toolTip(), QString("Show every line of the log"));
    // The lines of the same kind from the check before stay hidden.
    QTest::mouseClick(EntryNamed(*form, "1 desktop entry not found"), Qt::LeftButton);
    // The log now has the lines of Bravo twice, from the check and from the pass, and the filter
    // shows only those of the last run.
    QCOMPARE(Lines(memo), bravo);
    QTest::mouseClick(EntryNamed(*form, "1 changed"), Qt::LeftButton);
    QCOMPARE(Lines(memo), (QStringList{"Processing \"Alpha\"...",
                                       "Wrong path in Exec command: \"Alpha/old.7z\"",
                                       "  changed to: \"Alpha/new.7z\""}));

    // An undo counts its files.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!memo->Filtered());
    QVERIFY(PassEnds(*form));
    QCOMPARE(OverviewTexts(*form), (QStringList{"All", "1 restored"}));
    QCOMPARE(EntryNamed(*form, "1 restored")->toolTip(),
             QString("Show only the lines of the files with: restored"));
    QTest::mouseClick(EntryNamed(*form, "1 restored"), Qt::LeftButton);
    // An undo has no folders, so its entry counts files, and choosing it shows the restored line
    // without the heading.
    QCOMPARE(Lines(memo), QStringList{"  restored: \"Alpha/Alpha.desktop\""});

    // Choosing a storage empties the overview and shows every line again.
    form->SetFolderDialog(
        [&storage](QWidget*, const QString&) { return QString::fromStdString(storage.Path()); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(OverviewTexts(*form).isEmpty());
    QVERIFY(!memo->Filtered());
    QCOMPARE(Lines(memo).last(),
             "Root path is set to \"" + QString::fromStdString(storage.Path()) + "\"");
    // Both runs are still in the log. Choosing a storage clears the overview but does not clear
    // the lines.
    QCOMPARE(Lines(memo).filter("Processing \"Bravo\"...").size(), 2);

    // A run that gets to no folder shows no overview.
    QVERIFY(QDir(QString::fromStdString(storage.Path() + "Alpha")).removeRecursively());
    QVERIFY(QDir(QString::fromStdString(storage.Path() + "Bravo")).removeRecursively());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo).last(), QString("Nothing to recover"));
    QVERIFY(OverviewTexts(*form).isEmpty());
}

void TForm1Test::overviewIsReachedByTabAndChosenByKeysAndReaders() {
    TempFolder storage;
    storage.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    storage.MakeFolder("Bravo");
    const auto form = Open({QString::fromStdString(storage.Path())});
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* check = form->findChild<QPushButton*>("CheckButton");
    RecordedNews recorded(memo);
    check->click();
    QVERIFY(PassEnds(*form));
    const QStringList log = Lines(memo);
    QCOMPARE(OverviewTexts(*form),
             (QStringList{"All", "1 would change", "1 desktop entry not found"}));

    // Tab goes from the log through the entries, left to right, to Check; Shift+Tab back.
    memo->setFocus();
    QStringList order;
    // Four steps: the three entries and then Check. The focus widget is asked after each key, so a
    // wrong order shows in the list with the name that came instead.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << (QApplication::focusWidget() == check
                      ? QString("Check")
                      : QApplication::focusWidget()->accessibleName());
    }
    QCOMPARE(order, (QStringList{"All", "1 would change", "1 desktop entry not found", "Check"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), EntryNamed(*form, "1 desktop entry not found"));
    int left = -1;
    for (const QString& text : OverviewTexts(*form)) {
        const QRect place = EntryNamed(*form, text)->geometry();
        // right() is the last pixel an entry covers, so the next one has to begin beyond it. This
        // checks the order from left to right and that no two entries overlap.
        QVERIFY2(place.x() > left, qPrintable(text));
        QCOMPARE(place.height(), 20);
        left = place.right();
    }
    QCOMPARE(EntryNamed(*form, "All")->geometry().x(), 5);

    // Space and Enter choose the entry that has the focus.
    recorded.Take();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    const QStringList bravo{"Processing \"Bravo\"...",
                            "  desktop entry not found: \"Bravo/Bravo.desktop\""};
    QCOMPARE(Lines(memo), bravo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(EntryNamed(*form, "1 would change")->isChecked());
    QCOMPARE(Lines(memo).first(), QString("Processing \"Alpha\"..."));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(Lines(memo), log);
    // An arrow key chooses the entry beside, as in a set of radio buttons.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), EntryNamed(*form, "1 would change"));
    QVERIFY(EntryNamed(*form, "1 would change")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QVERIFY(EntryNamed(*form, "All")->isChecked());
    QCOMPARE(Lines(memo), log);

    // A screen reader was told that the text changed each time, and reads what is shown.
    const std::vector<ReaderNews> news = recorded.Take();
    // Five choices follow, by Space, Return, Enter, Right and Left, and each replaces the text
    // with one removal and one insertion. Odd indexes are the texts inserted: 1 is Bravo's lines,
    // 5 the whole log after Enter, and 9 the whole log after Left.
    QCOMPARE(news.size(), std::size_t{10});
    QCOMPARE(news[0].type, QAccessible::TextRemoved);
    QCOMPARE(news[0].text, log.join('\n'));
    QCOMPARE(news[1].type, QAccessible::TextInserted);
    QCOMPARE(news[1].text, bravo.join('\n'));
    QCOMPARE(news[2].type, QAccessible::TextRemoved);
    QCOMPARE(news[2].text, bravo.join('\n'));
    QCOMPARE(news[5].text, log.join('\n'));
    QCOMPARE(news[9].text, log.join('\n'));

    // Every entry has its text as its name and its tooltip as its description; the strip has
    // a name and a description of its own. A reader's toggle chooses an entry as a click does.
    QAccessibleInterface* strip =
        QAccessible::queryAccessibleInterface(form->findChild<QWidget*>("Overview"));
    QCOMPARE(strip->text(QAccessible::Name), QString("Overview of the last run"));
    QVERIFY(!strip->text(QAccessible::Description).isEmpty());
    for (const QString& text : OverviewTexts(*form)) {
        QPushButton* entry = EntryNamed(*form, text);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(entry);
        QCOMPARE(reader->text(QAccessible::Name), text);
        QCOMPARE(reader->text(QAccessible::Description), entry->toolTip());
        QVERIFY(!entry->toolTip().isEmpty());
        QCOMPARE(reader->state().checked, entry->isChecked());
    }
    QAccessibleInterface* entry =
        QAccessible::queryAccessibleInterface(EntryNamed(*form, "1 desktop entry not found"));
    QAccessibleActionInterface* actions = entry->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Assistive programs act through this interface and send no mouse or key event, so the filter
    // has to follow the button's state and not a click alone.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(Lines(memo), bravo);
    QVERIFY(entry->state().checked);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    QCOMPARE(text->text(0, -1), bravo.join('\n'));
}

// Every kind of a pass, each of many folders: the entries stay within the strip, the longest
// cut short, and a reader still hears each entry's whole text.
void TForm1Test::overviewEntriesThatDoNotFitAreCutShort() {
    OverviewStrip strip;
    strip.resize(912, 24);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip, kEventLimit));
    OverviewCounts counts{};
    // Fills the kinds from 0 up to LeftAlone and leaves those behind it at zero, which get no
    // entry. The count of 11 below is ten kinds and "All".
    for (std::size_t kind = 0; kind <= static_cast<std::size_t>(OverviewKind::LeftAlone); ++kind) {
        counts[kind] = 12345;
    }
    strip.ShowOverview(counts, false);
    const std::vector<QPushButton*> entries = strip.Entries();
    QCOMPARE(entries.size(), std::size_t{11});
    QCOMPARE(entries.front()->text(), QString("All"));
    QCOMPARE(entries.back()->accessibleName(), QString("12345 left alone"));
    int left = 0;
    int cut = 0;
    for (const QPushButton* entry : entries) {
        QVERIFY(entry->geometry().x() > left);
        left = entry->geometry().right();
        // A shortened text is the beginning of the name with one ellipsis character at its end.
        // Without that last character it has to be a prefix of the full name, and a text that was
        // not shortened equals the name.
        QVERIFY(entry->accessibleName().startsWith(entry->text().chopped(1)) ||
                entry->text() == entry->accessibleName());
        cut += entry->text() != entry->accessibleName() ? 1 : 0;
    }
    // The last entry has to end within the strip, and at least one has to be cut. Without the
    // second check the test would prove nothing in a font narrow enough for all of them to fit.
    QVERIFY(left < strip.width());
    QVERIFY(cut > 0);
    // Room enough, and nothing is cut.
    strip.resize(4000, 24);
    for (const QPushButton* entry : strip.Entries()) {
        QCOMPARE(entry->text(), entry->accessibleName());
    }
}

void TForm1Test::saveShownLinesWritesTheLinesShown() {
    TempFolder storage;
    TempFolder folder;
    storage.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    storage.MakeFolder("Bravo");
    storage.MakeFolder("Charlie");
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    const QString path = QString::fromStdString(folder.Path() + "shown.log");
    form->SetSaveFileDialog([&path](QWidget*) { return path; });
    form->findChild<QPushButton*>("CheckButton")->click();
    QVERIFY(PassEnds(*form));
    const QStringList log = Lines(memo);

    QTest::mouseClick(EntryNamed(*form, "2 desktop entry not found"), Qt::LeftButton);
    const QStringList shown{"Processing \"Bravo\"...",
                            "  desktop entry not found: \"Bravo/Bravo.desktop\"",
                            "Processing \"Charlie\"...",
                            "  desktop entry not found: \"Charlie/Charlie.desktop\""};
    QCOMPARE(Lines(memo), shown);
    // With a filter on, the menu says what it saves.
    QVERIFY(!TriggerLogMenu(memo, "Save log as\u2026"));
    QVERIFY(TriggerLogMenu(memo, "Save shown lines as\u2026"));
    QCOMPARE(QString::fromStdString(folder.Read("shown.log")), shown.join('\n') + '\n');
    // Select All and Copy take the lines shown too.
    QVERIFY(TriggerLogMenu(memo, "Select All"));
    QVERIFY(TriggerLogMenu(memo, "&Copy"));
    QCOMPARE(QApplication::clipboard()->text(), shown.join('\n'));

    QTest::mouseClick(EntryNamed(*form, "All"), Qt::LeftButton);
    QVERIFY(!TriggerLogMenu(memo, "Save shown lines as\u2026"));
    QVERIFY(TriggerLogMenu(memo, "Save log as\u2026"));
    // The same path is used again, and the whole log replaces the shorter text saved before. Each
    // saved file ends in a line feed.
    QCOMPARE(QString::fromStdString(folder.Read("shown.log")), log.join('\n') + '\n');
    QVERIFY(shown_.isEmpty());
}

// Whether Undo has a pass to take up is read on a thread of the window's own, while the window
// goes on; an answer that a storage chosen since, or a run started since, has overtaken is
// dropped.
void TForm1Test::undoIsAskedOffTheWindowThreadAndOldAnswersAreDropped() {
    TempFolder storage;
    TempFolder empty;
    TempFolder other;
    storage.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    storage.Write("Alpha/new.7z", "");
    const QString root = QString::fromStdString(storage.Path());
    {
        const auto first = Open({root});
        // A real pass is made first, so that the storage has a journal when the window under test
        // opens and reads it.
        first->findChild<QPushButton*>("Button1")->click();
        QVERIFY(PassEnds(*first));
    }

    // The reader stands in for the journals: it holds each question until let go, and says
    // there is a pass to undo everywhere but in `other`.
    std::atomic<int> asked{0};
    std::atomic<int> letGo{0};
    std::atomic<bool> onGuiThread{false};
    QThread* const gui = QThread::currentThread();
    const auto form = Open({root});
    // Declared after the window and so destroyed before it. Should a check fail half-way, it
    // raises the limit, and a reader still waiting can end before the window is taken down.
    struct LetGo {
        std::atomic<int>& letGo;
        ~LetGo() { letGo = 1000; }
    } const release{letGo};
    QVERIFY(ShowActive(*form));
    auto* undo = form->findChild<QPushButton*>("UndoButton");
    auto* memo = form->findChild<LogView*>("Memo1");
    // The journals themselves, read at the start.
    QTRY_VERIFY_WITH_TIMEOUT(undo->isEnabled(), kEventLimit);
    form->SetUndoReader([&](const AnsiString& rootPath) {
        onGuiThread = onGuiThread || QThread::currentThread() == gui;
        // Questions are numbered from 1, and question n waits until letGo is at least n. The test
        // thus decides when each answer comes, and `asked` tells how many have been put.
        const int question = ++asked;
        while (letGo < question) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The empty storage is answered with true although it has no journal. That makes an
        // outdated answer visible: if the window took it, Undo would be enabled where the test
        // expects it grey.
        return rootPath != other.Path();
    });
    QString answer = QString::fromStdString(empty.Path());
    form->SetFolderDialog([&answer](QWidget*, const QString&) { return answer; });

    // While the first question is held, Undo is grey and the window goes on: a check runs to
    // its end, and its end says what Undo can do. The answer that comes after it is dropped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!undo->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 1, kEventLimit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo).last(), QString("Nothing to recover"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!undo->isEnabled());
    // The answer "true" to the first question comes now, after the check has started and ended. It
    // has to be dropped, so the button is watched for 100 ms and stays grey.
    letGo = 1;
    QTest::qWait(100);
    QVERIFY(!undo->isEnabled());

    // A storage chosen while the question of the one before is held: the older answer is
    // dropped, the newer one holds.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 2, kEventLimit);
    answer = QString::fromStdString(other.Path());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    // Releases the question for the storage chosen before. Its "true" must not be taken for
    // `other`, whose own question is number 3 and is answered with false.
    letGo = 2;
    QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 3, kEventLimit);
    QTest::qWait(100);
    QVERIFY(!undo->isEnabled());
    letGo = 3;
    QTest::qWait(100);
    QVERIFY(!undo->isEnabled());
    answer = root;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!undo->isEnabled());
    letGo = 4;
    QTRY_VERIFY_WITH_TIMEOUT(undo->isEnabled(), kEventLimit);
    // Four questions for four choices of a storage: the check in between has put none to the
    // reader.
    QCOMPARE(asked.load(), 4);
    QVERIFY(!onGuiThread);
}

void TForm1Test::ctrlQAndCtrlWCloseTheWindow() {
    // A window that was closed cannot show what the second shortcut does, so each combination gets
    // a new one. keyClick() wants the key and the modifiers apart.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W}) {
        const auto form = Open({"/games"});
        QVERIFY(ShowActive(*form));
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        QVERIFY(!form->isVisible());
    }
}

void TForm1Test::saveLogAsWritesTheLogToTheChosenFile() {
    TempFolder folder;
    const QString path = QString::fromStdString(folder.Write("saved.log", "an older log\n"));
    // An unusual mode, so that the check below can tell a file that kept its permissions from one
    // made anew with the default ones.
    QCOMPARE(::chmod(path.toLocal8Bit().constData(), 0640), 0);
    const auto form = Open({"/games"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<QWidget*>("Memo1");
    QString chosen = path;
    form->SetSaveFileDialog([&chosen](QWidget*) { return chosen; });

    QVERIFY(TriggerLogMenu(memo, "Save log as\u2026"));
    QCOMPARE(QString::fromStdString(folder.Read("saved.log")),
             Greeting("/games/", "*.7z").join('\n') + '\n');
    struct stat status {};
    QCOMPARE(::stat(path.toLocal8Bit().constData(), &status), 0);
    // The mask keeps the permission bits and leaves out the file's type, which st_mode holds as
    // well.
    QCOMPARE(status.st_mode & 07777, 0640u);
    QVERIFY(shown_.isEmpty());

    // A cancelled dialog writes nothing; a file that cannot be written is reported.
    chosen.clear();
    QVERIFY(TriggerLogMenu(memo, "Save log as\u2026"));
    QVERIFY(shown_.isEmpty());
    // The folder does not exist, so the file cannot be made. The message gets a dot at its end,
    // and the listing shows that nothing else was left in the folder.
    chosen = QString::fromStdString(folder.Path()) + "missing/saved.log";
    QVERIFY(TriggerLogMenu(memo, "Save log as\u2026"));
    QCOMPARE(shown_, QStringList{"Unable to write to " + chosen + "."});
    QCOMPARE(folder.Listing(), std::string("saved.log"));
}

void TForm1Test::installedProgramWaitsForAStorageToBeChosen() {
    TempFolder storage;
    storage.MakeFolder("Alpha");
    const auto form = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, kInstalled);
    QVERIFY(ShowActive(*form));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* recover = form->findChild<QPushButton*>("Button1");
    auto* choose = form->findChild<QPushButton*>("ChooseButton");
    QVERIFY(choose != nullptr);
    QCOMPARE(choose->text(), QString("Choose storage\u2026"));
    QCOMPARE(choose->geometry(), QRect(85, 5, 110, 25));
    // Six lines: without a storage there is no line for the root path, and the last one tells what
    // to do. The line chosen later is added behind these and the greeting is not rewritten.
    const QStringList greeting{"Usage: tool [RootPath] [FileMask]",
                               "  where [RootPath] - path to the games storage;",
                               "  where [FileMask] - game archive file mask.",
                               "",
                               "File mask is set to \"*.7z\"",
                               "Choose a games storage with \"Choose storage\u2026\""};
    QCOMPARE(Lines(memo), greeting);
    QCOMPARE(form->RootPath(), AnsiString());
    QVERIFY(!recover->isEnabled());

    // Recover takes no key while there is no storage: Tab goes on to the chooser.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab from the log reaches the chooser, so Check is passed over as well as Recover while
    // there is no storage.
    QCOMPARE(QApplication::focusWidget(), choose);
    QString start;
    int asked = 0;
    QString answer;  // a cancelled dialog first
    form->SetFolderDialog([&](QWidget*, const QString& from) {
        start = from;
        ++asked;
        return answer;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(asked, 1);
    // The dialog starts in the home folder while nothing is chosen. After a choice it starts in
    // the storage, which the end of the test checks.
    QCOMPARE(start, QDir::homePath());
    QCOMPARE(Lines(memo), greeting);
    QVERIFY(!recover->isEnabled());

    // Ctrl+O opens the dialog from anywhere in the window.
    answer = QString::fromStdString(storage.Path());
    // Takes off the closing slash, as a folder dialog returns paths without one. RootPath() is
    // compared with the path that has it, so the window has to put it back.
    answer.chop(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, 2);
    const QString rootLine =
        "Root path is set to \"" + QString::fromStdString(storage.Path()) + "\"";
    QCOMPARE(Lines(memo), greeting + QStringList{rootLine});
    QCOMPARE(form->RootPath(), storage.Path());
    QVERIFY(recover->isEnabled());
    QTest::mouseClick(recover, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    QCOMPARE(Lines(memo),
             greeting + QStringList({rootLine, "Processing \"Alpha\"...",
                                     "  desktop entry not found: \"Alpha/Alpha.desktop\"",
                                     "Nothing to recover"}));
    QTest::mouseClick(choose, Qt::LeftButton);
    QCOMPARE(start, QString::fromStdString(storage.Path()));
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::chosenStorageIsRememberedForTheNextStart() {
    TempFolder storage;
    {
        const auto first = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, kInstalled);
        first->SetFolderDialog(
            [&](QWidget*, const QString&) { return QString::fromStdString(storage.Path()); });
        first->findChild<QPushButton*>("ChooseButton")->click();
    }
    // The settings live in the XDG configuration folder, which test mode moves aside.
    const QString file = QSettings("tarnwick", "tarnwick").fileName();
    QVERIFY2(
        file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
        qPrintable(file));
    QVERIFY(file.endsWith("/tarnwick/tarnwick.conf"));

    const QString rootLine =
        "Root path is set to \"" + QString::fromStdString(storage.Path()) + "\"";
    // The remembered storage has to win over both defaults: the wait for a choice of an installed
    // program, and the own folder of a program kept apart.
    for (const char* executable : {kInstalled, kExecutable}) {
        const auto next = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, executable);
        QCOMPARE(next->RootPath(), storage.Path());
        // The greeting has three lines of usage and an empty one, so the root path stands at index
        // 4.
        QCOMPARE(Lines(next->findChild<LogView*>("Memo1")).at(4), rootLine);
        QVERIFY(next->findChild<QPushButton*>("Button1")->isEnabled());
    }
    // An argument still comes first.
    const auto given = Open({"/games"});
    QCOMPARE(given->RootPath(), AnsiString("/games/"));
}

void TForm1Test::droppedFolderBecomesTheStorage() {
    TempFolder storage;
    const std::string file = storage.Write("notes.txt", "");
    const auto form = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, kInstalled);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    QVERIFY(form->acceptDrops());

    // Returns whether the window took the drag of `urls`, and drops them when it did.
    const auto drag = [&form](const QList<QUrl>& urls) {
        // Drops only when the drag was accepted, as a window system does, so the result says
        // whether the whole gesture worked.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        return drop.isAccepted();
    };
    QVERIFY(!drag({QUrl::fromLocalFile(QString::fromStdString(file))}));
    // The path ends like a folder, but the address is not a local one. With the file before it and
    // the two folders after it, this covers the three ways a drag is refused, and the root path is
    // still empty afterwards.
    QVERIFY(!drag({QUrl("https://example.org/games/")}));
    QVERIFY(!drag({QUrl::fromLocalFile(QString::fromStdString(storage.Path())),
                   QUrl::fromLocalFile(QDir::tempPath())}));
    QCOMPARE(form->RootPath(), AnsiString());

    QVERIFY(drag({QUrl::fromLocalFile(QString::fromStdString(storage.Path()))}));
    QCOMPARE(form->RootPath(), storage.Path());
    QCOMPARE(Lines(form->findChild<LogView*>("Memo1")).last(),
             "Root path is set to \"" + QString::fromStdString(storage.Path()) + "\"");
    QVERIFY(form->findChild<QPushButton*>("Button1")->isEnabled());
    QCOMPARE(QSettings("tarnwick", "tarnwick").value("storage/last").toString(),
             QString::fromStdString(storage.Path()));
}

void TForm1Test::storageComesFromTheArgumentThenTheRememberedOneThenTheOwnFolder_data() {
    AddCaseRows(kStorageSourceCases);
}

void TForm1Test::storageComesFromTheArgumentThenTheRememberedOneThenTheOwnFolder() {
    QFETCH(int, index);
    const StorageSourceCase& c = kStorageSourceCases.at(static_cast<std::size_t>(index));
    if (c.remembered) {
        // Written before the window is made, because the window reads it while it is being
        // created. The temporary QSettings object writes its change when it is destroyed at the
        // end of the statement.
        QSettings("tarnwick", "tarnwick").setValue("storage/last", "/remembered/");
    }
    std::vector<AnsiString> arguments;
    if (c.argument) {
        arguments.push_back("/games");
    }
    const auto form =
        application_.CreateForm<TForm1>(arguments, c.installed ? kInstalled : kExecutable);
    // Indexed by the value of c.source, so the order of the paths has to be that of the
    // enumeration: argument, remembered, own folder, none. An empty path also means that Recover
    // is disabled.
    const char* const roots[] = {"/games/", "/remembered/", "/srv/Tools/", ""};
    const std::string rootPath = roots[static_cast<int>(c.source)];
    QCOMPARE(Lines(form->findChild<LogView*>("Memo1")).mid(4), ToQt(StorageGreetingTail(rootPath)));
    QCOMPARE(form->RootPath(), rootPath);
    QCOMPARE(form->findChild<QPushButton*>("Button1")->isEnabled(), !rootPath.empty());
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::dropTakesOneFolderOnly_data() {
    AddCaseRows(kDropCases);
}

void TForm1Test::dropTakesOneFolderOnly() {
    QFETCH(int, index);
    const DropCase& c = kDropCases.at(static_cast<std::size_t>(index));
    TempFolder place;
    place.MakeFolder("Games");
    place.MakeFolder("Other");
    place.Write("notes.txt", "");
    const auto form = application_.CreateForm<TForm1>(std::vector<AnsiString>{}, kInstalled);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    const QStringList greeting = Lines(form->findChild<LogView*>("Memo1"));
    QMimeData data;
    QList<QUrl> urls;
    for (const char* dropped : c.dropped) {
        urls << QUrl::fromLocalFile(QString::fromStdString(place.Path() + dropped));
    }
    data.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    // Unlike a window system this sends the drop even when the drag was refused, so the drop
    // itself has to check what it is given. A refused drop changes neither the root path, the log
    // nor the settings.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    QCOMPARE(enter.isAccepted(), c.taken);
    const std::string games = place.Path() + "Games/";
    QCOMPARE(form->RootPath(), c.taken ? games : std::string());
    QCOMPARE(Lines(form->findChild<LogView*>("Memo1")),
             c.taken ? greeting + QStringList{QString::fromStdString("Root path is set to \"" +
                                                                     games + "\"")}
                     : greeting);
    QCOMPARE(QSettings("tarnwick", "tarnwick").value("storage/last").toString().toStdString(),
             c.taken ? games : std::string());
}

void TForm1Test::keysOfTheWindow_data() {
    AddCaseRows(kWindowKeyCases);
}

void TForm1Test::keysOfTheWindow() {
    QFETCH(int, index);
    const WindowKeyCase& c = kWindowKeyCases.at(static_cast<std::size_t>(index));
    TempFolder storage;
    MakeGameFolders(storage, 3);
    const std::string stale = DesktopEntry("runner Game1/old.7z");
    storage.Write("Game1/Game1.desktop", stale);
    storage.Write("Game1/new.7z", "");
    PassGate gate;
    const auto form = OpenHeld(storage, gate);
    const GateOpener opener{gate};
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kEventLimit));
    int asked = 0;
    form->SetFolderDialog([&asked](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    // Undo needs a pass that changed something. The gate is opened for good, so neither this pass
    // nor the undo by key is held.
    if (c.effect == KeyEffect::Undoes) {
        gate.Open();
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(PassEnds(*form));
        QVERIFY(storage.Read("Game1/Game1.desktop") != stale);
    }
    // Stop needs a run in progress, so this one is held after its first folder until the key has
    // been sent.
    if (c.effect == KeyEffect::Stops) {
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(gate.Reached(), 1, kEventLimit);
    }
    // The shared table gives Escape by its character code, while Qt has a value of its own for
    // that key. For letters and digits Qt's key values equal the codes of the upper-case
    // characters, so a cast is enough.
    const Qt::Key key = c.key == 0x1B ? Qt::Key_Escape : static_cast<Qt::Key>(c.key);
    QTest::keyClick(QApplication::focusWidget(), key,
                    c.control ? Qt::ControlModifier : Qt::NoModifier);
    switch (c.effect) {
        case KeyEffect::Closes:
            QVERIFY(!form->isVisible());
            break;
        case KeyEffect::Chooses:
            QCOMPARE(asked, 1);
            break;
        case KeyEffect::Undoes:
            QVERIFY(PassEnds(*form));
            QCOMPARE(storage.Read("Game1/Game1.desktop"), stale);
            break;
        case KeyEffect::Stops: {
            gate.Open();
            QVERIFY(PassEnds(*form));
            const QStringList lines = Lines(form->findChild<LogView*>("Memo1"));
            // The last line of a stopped run is its summary, so the line about the stop is the one
            // before it.
            QCOMPARE(lines.at(lines.size() - 2), QString("Stopped after 1 of 3 folders"));
            break;
        }
    }
    QVERIFY(shown_.isEmpty());
}

void TForm1Test::saveLogAsWritesTheWholeLog_data() {
    AddCaseRows(kSaveLogCases);
}

void TForm1Test::saveLogAsWritesTheWholeLog() {
    QFETCH(int, index);
    const SaveLogCase& c = kSaveLogCases.at(static_cast<std::size_t>(index));
    TempFolder folder;
    const std::string older = "an older log\n";
    if (c.existed) {
        folder.Write("saved.log", older);
    }
    const auto form = Open({"/games"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    const QString chosen =
        c.chosen != nullptr ? QString::fromStdString(folder.Path() + c.chosen) : QString();
    int asked = 0;
    form->SetSaveFileDialog([&](QWidget*) {
        ++asked;
        return chosen;
    });
    // True says that the entry was found and triggered, which holds for the cancelled and the
    // failing cases too. What became of the file is checked below.
    QVERIFY(TriggerLogMenu(form->findChild<QWidget*>("Memo1"), "Save log as\u2026"));
    QCOMPARE(asked, 1);
    if (c.written) {
        QCOMPARE(QString::fromStdString(folder.Read("saved.log")),
                 Greeting("/games/", "*.7z").join('\n') + '\n');
        QVERIFY(shown_.isEmpty());
    } else {
        // A save that fails or is cancelled leaves an older file with its old text, and makes no
        // file where there was none.
        QCOMPARE(folder.Read("saved.log"), c.existed ? older : std::string());
        if (c.chosen == nullptr) {
            QVERIFY(shown_.isEmpty());
        } else {
            QCOMPARE(shown_.size(), 1);
            QVERIFY2(shown_[0].startsWith("Unable to write to " + chosen), qPrintable(shown_[0]));
        }
    }
    QCOMPARE(folder.Listing(), std::string(c.existed || c.written ? "saved.log" : ""));
}

void TForm1Test::exceptionInAClickIsShownAndTheWindowGoesOn_data() {
    AddCaseRows(kClickFailureCases);
}

void TForm1Test::exceptionInAClickIsShownAndTheWindowGoesOn() {
    QFETCH(int, index);
    const ClickFailureCase& c = kClickFailureCases.at(static_cast<std::size_t>(index));
    TempFolder storage;
    // LayOut() fills the storage and returns the path of the entry that is to fail. Making that
    // file read-only causes the failure, and making it writable again further down is all that the
    // next pass needs.
    const std::string entry = c.LayOut(storage);
    QCOMPARE(::chmod(entry.c_str(), 0444), 0);
    const auto form = Open({QString::fromStdString(storage.Path())});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    auto* memo = form->findChild<LogView*>("Memo1");
    auto* button = form->findChild<QPushButton*>("Button1");
    const QStringList greeting = Lines(memo);

    // The display comes on the GUI thread, once the lines before the failure are in the log.
    QStringList logWhenShown;
    bool onGuiThread = false;
    application_.SetExceptionDisplay([&](const QString& text) {
        shown_ << text;
        logWhenShown = Lines(memo);
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    const std::string message = ReadOnlyMessage(entry);
    // The display gets the message with a dot at its end, while the log's "pass stopped" line has
    // it without one. Both are built from the same text, so the two cannot differ in anything
    // else.
    QCOMPARE(shown_, QStringList{QString::fromStdString(message + ".")});
    const QStringList failedPass =
        ToQt(c.doneLines) + ToQt(c.failingLines) +
        QStringList{QString::fromStdString("  pass stopped: " + message)};
    QCOMPARE(Lines(memo), greeting + failedPass);
    QCOMPARE(logWhenShown, greeting + failedPass);
    QVERIFY(onGuiThread);
    // The failure does not undo the pass: folders done before it keep their new contents, and the
    // failing one keeps its old.
    for (const FixtureFile& file : c.afterFailure) {
        QCOMPARE(storage.Read(file.path), file.content);
    }
    QVERIFY(button->isEnabled());
    QVERIFY(form->isVisible());

    QCOMPARE(::chmod(entry.c_str(), 0644), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(PassEnds(*form));
    QCOMPARE(shown_.size(), 1);
    // Cuts off the greeting and the failed pass, whose lines stay in the log, so that what remains
    // is the second pass alone. The display still counts one message, so that pass ended without
    // an error.
    QCOMPARE(Lines(memo).mid(greeting.size() + failedPass.size()), ToQt(c.nextPass));
}

void TForm1Test::exceptionInFormCreateIsShownAndTheWindowOpens_data() {
    AddCaseRows(kFormCreateFailureCases);
}

void TForm1Test::exceptionInFormCreateIsShownAndTheWindowOpens() {
    QFETCH(int, index);
    const FormCreateFailureCase& c = kFormCreateFailureCases.at(static_cast<std::size_t>(index));

    // With no settings a pass reads the current folder, so that is an empty one here.
    TempFolder storage;
    QVERIFY(QDir::setCurrent(QString::fromStdString(storage.Path())));
    // The form throws while it is being created, before or after the greeting as the case says. A
    // window has to come back all the same, with the message given to the display once.
    const auto form = application_.CreateForm<FailingForm<TForm1>>(
        kFailingFormArguments, AnsiString(kExecutable), MakeThrown(c.thrown, "Greeting failed"),
        c.afterGreeting);
    QCOMPARE(shown_, QStringList{c.shown});

    auto* memo = form->findChild<LogView*>("Memo1");
    // When the failure comes before the greeting, the box still holds the text "Memo1" that it was
    // made with, and root path and mask are empty.
    const QStringList log = c.afterGreeting ? Greeting(kFailingFormRootPath, kFailingFormFileMask)
                                            : QStringList{"Memo1"};
    QCOMPARE(Lines(memo), log);
    QCOMPARE(form->RootPath(), c.afterGreeting ? AnsiString(kFailingFormRootPath) : AnsiString());
    QCOMPARE(form->FileMask(), c.afterGreeting ? AnsiString(kFailingFormFileMask) : AnsiString());

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), kEventLimit));
    if (!c.afterGreeting) {
        // Recover stays usable with an empty root path and then reads the current folder, the
        // empty one set above. Without that step the run would work on whatever folder the tests
        // were started in.
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(PassEnds(*form));
        QCOMPARE(Lines(memo), log + QStringList{"Nothing to recover"});
    }
    QCOMPARE(shown_.size(), 1);
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void TForm1Test::exceptionTextFollowsTheDotRule_data() {
    AddCaseRows(kExceptionTextCases);
}

void TForm1Test::exceptionTextFollowsTheDotRule() {
    QFETCH(int, index);
    const ExceptionTextCase& c = kExceptionTextCases.at(static_cast<std::size_t>(index));
    // The stored exception goes straight to the display that init() installed, so the rule for the
    // closing dot is tested without a window.
    application_.ShowException(MakeThrown(c.thrown, c.message));
    QCOMPARE(shown_, QStringList{QString::fromStdString(c.shown)});
}

void TForm1Test::messageBoxHasTheTitleTheStopIconAndOneOk() {
    bool inspected = false;
    // Queued before the box is shown, since ShowMessageBox() does not return until the box is
    // closed. The timer fires in the box's own event loop, looks at the box and clicks OK, which
    // lets the call return.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        // Set only once the box was found. A failed check inside the lambda leaves the lambda
        // alone, so the test asks for this flag at its end.
        inspected = true;
        QCOMPARE(box->windowTitle(), QString("Tarnwick"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QString("<b>Disk full</b>."));
        // As plain text the tags are shown as they are written. File names and messages can
        // contain such characters and must not be read as markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    // Whatever the check above finds, the box must not stay open.
    QTimer::singleShot(5000, this, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    TApplication::ShowMessageBox("<b>Disk full</b>.");
    QVERIFY(inspected);
}

}  // namespace tarnwick

// Creates the QApplication before the test object, which TApplication needs as a member of it. The
// class with Q_OBJECT is defined in a source file and not in a header, so the code that moc makes
// for it has to be included below, after the class is complete.
QTEST_MAIN(tarnwick::TForm1Test)
#include "TForm1Test.moc"
