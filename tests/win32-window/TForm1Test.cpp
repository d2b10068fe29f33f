// The Windows window: its stored layout, the log over the edit control, the keys of dialog
// navigation, a click's pass on its own thread with its progress and stop, and the exception
// display, choosing the storage (picker, drop, remembered), the window's keys and the log's
// menu. Runs under Wine on a virtual screen. The cases that the Qt window must pass as well
// come from WindowCases.h; this suite runs them with the Win32 controls.
#include "app/win32/TForm1.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FailingForm.h"
#include "LogLines.h"
#include "PassGate.h"
#include "TempFolder.h"
#include "WindowCases.h"
#include "app/InstalledProgram.h"
#include "app/UndoQuestion.h"
#include "app/win32/MemoLog.h"
#include "app/win32/RememberedStorage.h"
#include "app/win32/TApplication.h"
#include "platform/CommandLine.h"
#include "platform/windows/WideText.h"
#include "recovery/IniFile.h"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

const char* const kExecutable = "C:\\Tools\\tool.exe";

// The window program as the installer puts it, below the Program Files folder of the system.
std::string InstalledExecutable() {
    const std::vector<AnsiString> programFiles = ProgramFilesFolders();
    return (programFiles.empty() ? std::string("C:\\Program Files") : programFiles.front()) +
           "\\Tarnwick\\tarnwick.exe";
}

std::wstring Wide(const std::string& text) {
    return WideFromText(text).value_or(std::wstring());
}

// An environment variable of the process set for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::string& value) : name_(name) {
        wchar_t buffer[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        if (length > 0 && length < 32768) {
            old_ = std::wstring(buffer, length);
            had_ = true;
        }
        ::SetEnvironmentVariableW(name, Wide(value).c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

// What Explorer hands a window for a drop of `paths`; the window releases it.
HDROP DropOf(const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) {
        names += Wide(path);
        names += L'\0';
    }
    names += L'\0';
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// One entry of a popup menu as the window built it.
struct MenuEntry {
    std::string text;  // empty for a separator
    UINT command;
    bool enabled;
    bool operator==(const MenuEntry&) const = default;
};

void PrintTo(const MenuEntry& entry, std::ostream* out) {
    *out << '"' << entry.text << "\" " << entry.command << (entry.enabled ? " enabled" : " grey");
}

std::vector<MenuEntry> EntriesOf(HMENU menu) {
    std::vector<MenuEntry> entries;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // A separator is never one to pick.
        const bool enabled = (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) == 0;
        entries.push_back({text, ::GetMenuItemID(menu, i), enabled});
    }
    return entries;
}

std::string TextOf(HWND window) {
    std::vector<char> buffer(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1);
    const int got = ::GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

// The lines of the edit control's text, which joins them by CR LF.
Lines LinesOf(HWND memo) {
    const std::string text = TextOf(memo);
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

Lines Greeting(const std::string& rootPath, const std::string& fileMask) {
    return GreetingLines("tool.exe", rootPath, fileMask);
}

// Where `control` stands in its parent's client area.
RECT PlaceOf(HWND control) {
    RECT place;
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void ExpectPlace(HWND control, int left, int top, int width, int height) {
    const RECT place = PlaceOf(control);
    EXPECT_EQ(place.left, left);
    EXPECT_EQ(place.top, top);
    EXPECT_EQ(place.right - place.left, width);
    EXPECT_EQ(place.bottom - place.top, height);
}

// Counts the messages that change an edit control's text, as the control receives them.
class TextChanges {
public:
    explicit TextChanges(HWND memo) : memo_(memo) {
        counting_ = this;
        original_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(memo_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Count)));
    }
    ~TextChanges() {
        ::SetWindowLongPtrA(memo_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        counting_ = nullptr;
    }
    int count = 0;

private:
    static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == EM_REPLACESEL || message == WM_SETTEXT) {
            ++counting_->count;
        }
        return ::CallWindowProcA(counting_->original_, window, message, wParam, lParam);
    }

    static TextChanges* counting_;
    HWND memo_;
    WNDPROC original_;
};
TextChanges* TextChanges::counting_ = nullptr;

// Keeps the lines of an edit control as they are when the control is destroyed.
class LogAtDestruction {
public:
    explicit LogAtDestruction(HWND memo) : memo_(memo) {
        keeping_ = this;
        original_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(memo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Keep)));
    }
    ~LogAtDestruction() {
        // A control that outlives the test's look is given back its own procedure.
        if (::IsWindow(memo_) &&
            ::GetWindowLongPtrA(memo_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(Keep)) {
            ::SetWindowLongPtrA(memo_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        }
        keeping_ = nullptr;
    }
    Lines lines;

private:
    static LRESULT CALLBACK Keep(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const WNDPROC original = keeping_->original_;
        if (message == WM_DESTROY) {
            keeping_->lines = LinesOf(window);
            ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        }
        return ::CallWindowProcA(original, window, message, wParam, lParam);
    }

    static LogAtDestruction* keeping_;
    HWND memo_;
    WNDPROC original_;
};
LogAtDestruction* LogAtDestruction::keeping_ = nullptr;

Lines FolderLines(int from, int to) {
    Lines lines;
    for (int i = from; i <= to; ++i) {
        const std::string game = "Game" + std::to_string(i);
        lines.push_back("Processing \"" + game + "\"...");
        lines.push_back(
            NativeLogLine("  desktop entry not found: \"" + game + "/" + game + ".desktop\""));
    }
    return lines;
}

Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int ProgressOf(HWND bar) {
    return static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0));
}

int ProgressLimitOf(HWND bar) {
    return static_cast<int>(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
}

// The overview's entries, in their order.
std::vector<HWND> OverviewEntriesOf(HWND strip) {
    std::vector<HWND> entries;
    for (HWND child = ::GetWindow(strip, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        entries.push_back(child);
    }
    return entries;
}

Lines TextsOf(const std::vector<HWND>& windows) {
    Lines texts;
    for (const HWND window : windows) {
        texts.push_back(TextOf(window));
    }
    return texts;
}

class Win32FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main window of an earlier test posted the end of the message loop when it went;
        // it would end this test's message box at once.
        MSG quit;
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        application_.SetTitle("Tarnwick");
        application_.SetExceptionDisplay(
            [this](const AnsiString& text) { shown_.push_back(text); });
        // Each test remembers its storages in a settings folder of its own, never the user's.
        appDataFolder_ = std::make_unique<TempFolder>();
        appData_ = std::make_unique<ScopedVariable>(L"APPDATA", appDataFolder_->Path());
    }

    void TearDown() override {
        appData_.reset();
        appDataFolder_.reset();
    }

    // The key file in which the window remembers its storage in this test.
    std::string SettingsFile() const { return appDataFolder_->Path() + "Tarnwick\\tarnwick.ini"; }

    // Opens the window of the program `executable` with the arguments typed in `commandLine`.
    std::unique_ptr<TForm1> OpenAs(const std::string& executable, const std::string& commandLine) {
        auto form =
            application_.CreateForm<TForm1>(SplitCommandLine(commandLine), AnsiString(executable));
        Find(form->Handle());
        return form;
    }

    // Presses `key` with Ctrl held, where `control`, on the control that has the focus.
    void KeyWith(bool control, WPARAM key) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        const BYTE before = keys[VK_CONTROL];
        keys[VK_CONTROL] = control ? 0x80 : 0;
        ::SetKeyboardState(keys);
        Key(key);
        keys[VK_CONTROL] = before;
        ::SetKeyboardState(keys);
    }

    std::unique_ptr<TForm1> Open(const std::string& commandLine) {
        auto form =
            application_.CreateForm<TForm1>(SplitCommandLine(commandLine), AnsiString(kExecutable));
        Find(form->Handle());
        return form;
    }

    void Find(HWND form) {
        memo_ = ::GetDlgItem(form, TForm1::Memo1Id);
        panel_ = ::GetDlgItem(form, TForm1::Panel1Id);
        button_ = ::GetDlgItem(panel_, TForm1::Button1Id);
        choose_ = ::GetDlgItem(panel_, TForm1::ChooseButtonId);
        ASSERT_NE(choose_, nullptr);
        stop_ = ::GetDlgItem(panel_, TForm1::StopButtonId);
        progress_ = ::GetDlgItem(panel_, TForm1::ProgressBarId);
        undo_ = ::GetDlgItem(panel_, TForm1::UndoButtonId);
        ASSERT_NE(undo_, nullptr);
        ASSERT_NE(memo_, nullptr);
        ASSERT_NE(panel_, nullptr);
        ASSERT_NE(button_, nullptr);
        ASSERT_NE(stop_, nullptr);
        ASSERT_NE(progress_, nullptr);
    }

    // Handles the window's messages until `done` holds; false when it does not within two
    // minutes, far beyond what a busy machine takes.
    bool Until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            application_.ProcessMessages();
            ::Sleep(2);
        }
        application_.ProcessMessages();
        return true;
    }

    // Handles the window's messages until its pass has ended and its end has been shown.
    bool PassEnds(const TForm1& form) {
        return Until([&form] { return !form.PassRunning(); });
    }

    void Show(HWND form) {
        ::ShowWindow(form, SW_SHOWNORMAL);
        ::SetForegroundWindow(form);
        application_.ProcessMessages();
    }

    // Sends a key to the control that has the focus, through the message loop.
    void Key(WPARAM key) {
        const HWND focus = ::GetFocus();
        ::PostMessageA(focus, WM_KEYDOWN, key, 1);
        ::PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
        application_.ProcessMessages();
    }

    TApplication application_;
    std::vector<AnsiString> shown_;  // what the exception display was given
    HWND memo_ = nullptr;
    HWND panel_ = nullptr;
    HWND button_ = nullptr;
    HWND choose_ = nullptr;
    HWND stop_ = nullptr;
    HWND progress_ = nullptr;
    HWND undo_ = nullptr;
    std::unique_ptr<TempFolder> appDataFolder_;
    std::unique_ptr<ScopedVariable> appData_;
};

TEST_F(Win32FormTest, WindowHasTheStoredLayout) {
    const auto form = Open("tool.exe");
    const HWND window = form->Handle();
    EXPECT_EQ(TextOf(window), "Tarnwick");

    RECT bounds;
    ::GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.left, 192);
    EXPECT_EQ(bounds.top, 125);
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 912);
    EXPECT_EQ(client.bottom, 465);

    const auto style = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_EXSTYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD{WS_CAPTION | WS_SYSMENU});
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0u);

    ExpectPlace(memo_, 0, 0, 912, 406);
    const HWND strip = ::GetDlgItem(window, TForm1::OverviewId);
    ASSERT_NE(strip, nullptr);
    ExpectPlace(strip, 0, 406, 912, 24);
    ExpectPlace(panel_, 0, 430, 912, 35);
    ExpectPlace(button_, 5, 5, 75, 25);
    ExpectPlace(choose_, 85, 5, 110, 25);
    ExpectPlace(stop_, 200, 5, 75, 25);
    ExpectPlace(progress_, 280, 7, 300, 21);
    ExpectPlace(undo_, 585, 5, 100, 25);
    ExpectPlace(::GetDlgItem(panel_, TForm1::CheckButtonId), 690, 5, 75, 25);

    char className[32] = {};
    ::GetClassNameA(memo_, className, sizeof className);
    EXPECT_STREQ(className, "Edit");
    const auto memoStyle = static_cast<DWORD>(::GetWindowLongPtrA(memo_, GWL_STYLE));
    const DWORD wanted = ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
    EXPECT_EQ(memoStyle & wanted, wanted);
    // Lines wrap at the control's width: no horizontal scrolling at all.
    EXPECT_EQ(memoStyle & (ES_AUTOHSCROLL | WS_HSCROLL), 0u);
    EXPECT_NE(::GetWindowLongPtrA(memo_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_EQ(::GetWindowLongPtrA(panel_, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_NE(::GetWindowLongPtrA(panel_, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
    EXPECT_EQ(TextOf(panel_), "");
    // The overview strip is named for the screen reader, draws no caption and is empty before a
    // run; dialog navigation enters it, between the log and the buttons.
    EXPECT_EQ(TextOf(strip), "Overview of the last run");
    EXPECT_EQ(::GetWindowLongPtrA(strip, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_NE(::GetWindowLongPtrA(strip, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
    EXPECT_EQ(::GetWindow(strip, GW_CHILD), nullptr);
    EXPECT_EQ(::GetWindow(memo_, GW_HWNDNEXT), strip);
    EXPECT_EQ(::GetWindow(strip, GW_HWNDNEXT), panel_);
    EXPECT_EQ(TextOf(button_), "Recover");
    EXPECT_EQ(::GetWindowLongPtrA(button_, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(LOWORD(::SendMessageA(window, DM_GETDEFID, 0, 0)), TForm1::Button1Id);
    EXPECT_EQ(TextOf(choose_), "Choose storage\xE2\x80\xA6");
    EXPECT_EQ(::GetWindowLongPtrA(choose_, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_TRUE(::IsWindowEnabled(choose_));
    // Explorer may drop folders on the window.
    EXPECT_NE(::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    EXPECT_EQ(TextOf(stop_), "Stop");
    EXPECT_EQ(::GetWindowLongPtrA(stop_, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_FALSE(::IsWindowEnabled(stop_));
    ::GetClassNameA(progress_, className, sizeof className);
    EXPECT_STREQ(className, PROGRESS_CLASSA);
    EXPECT_EQ(ProgressOf(progress_), 0);
    EXPECT_EQ(TextOf(undo_), "Undo last pass");
    EXPECT_FALSE(::IsWindowEnabled(undo_));

    for (const HWND control : {memo_, button_, choose_, stop_}) {
        const auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
        LOGFONTA face{};
        ASSERT_NE(::GetObjectA(font, sizeof face, &face), 0);
        EXPECT_STREQ(face.lfFaceName, "MS Sans Serif");
        EXPECT_EQ(face.lfHeight, -11);
        EXPECT_EQ(face.lfWeight, FW_NORMAL);
        EXPECT_EQ(face.lfCharSet, DEFAULT_CHARSET);
    }

    // The read-only log asks its parent for the colours of static text: the tooltip colours.
    const HDC dc = ::GetDC(memo_);
    const LRESULT brush = ::SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(memo_));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), ::GetSysColorBrush(COLOR_INFOBK));
    EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_INFOBK));
    EXPECT_EQ(::GetTextColor(dc), ::GetSysColor(COLOR_INFOTEXT));
    ::ReleaseDC(memo_, dc);
    EXPECT_EQ(::GetClassLongPtrA(window, GCLP_HBRBACKGROUND), COLOR_WINDOW + 1);
}

TEST_F(Win32FormTest, GreetingShowsTheSettingsOfTheCommandLine) {
    for (const GreetingCase& c : kGreetingCases) {
        SCOPED_TRACE(c.name);
        const std::string typed = c.windowsCommandLine;
        const auto form = Open(typed.empty() ? "tool.exe" : "tool.exe " + typed);
        const std::string rootPath = c.rootPath != nullptr ? NativePath(c.rootPath) : "C:\\Tools\\";
        EXPECT_EQ(LinesOf(memo_), Greeting(rootPath, c.fileMask));
        EXPECT_EQ(form->RootPath(), rootPath);
        EXPECT_EQ(form->FileMask(), c.fileMask);
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(Win32FormTest, LogAddsClearsAndExtendsLines) {
    const auto form = Open("tool.exe");
    Show(form->Handle());
    MemoLog log(memo_);

    log.Clear();
    EXPECT_EQ(TextOf(memo_), "");
    log.ExtendLast("first");
    EXPECT_EQ(LinesOf(memo_), Lines{"first"});

    log.Clear();
    log.Add("");
    log.Add("after an empty first line");
    log.Add("");
    EXPECT_EQ(LinesOf(memo_), (Lines{"", "after an empty first line", ""}));

    // A line far wider than the control wraps on screen and is still one line.
    const std::string wide = "Processing \"" + std::string(300, 'W') + "\"...";
    log.Add(wide);
    log.ExtendLast("OK");
    EXPECT_EQ(LinesOf(memo_), (Lines{"", "after an empty first line", "", wide + "OK"}));
    EXPECT_GT(::SendMessageA(memo_, EM_GETLINECOUNT, 0, 0), 4);

    // No length limit of the control's own cuts a long log short.
    log.Clear();
    {
        MemoLog::Batch batch(log);
        for (int i = 0; i < 3000; ++i) {
            log.Add("line " + std::to_string(i) + " of a long log");
        }
    }
    EXPECT_EQ(LinesOf(memo_).size(), 3000u);
    EXPECT_EQ(LinesOf(memo_).back(), "line 2999 of a long log");
}

TEST_F(Win32FormTest, LogBatchHandsItsLinesToTheControlAtOnce) {
    const auto form = Open("tool.exe");
    Show(form->Handle());
    MemoLog log(memo_);
    {
        TextChanges changes(memo_);
        {
            MemoLog::Batch batch(log);
            for (int i = 0; i < 200; ++i) {
                MemoLog::Batch nested(log);
                log.Add("line " + std::to_string(i));
                log.ExtendLast(" done");
            }
            EXPECT_EQ(changes.count, 0);
        }
        EXPECT_EQ(changes.count, 1);
    }
    const Lines lines = LinesOf(memo_);
    EXPECT_EQ(lines.size(), 8u + 200u);
    EXPECT_EQ(lines.back(), "line 199 done");
    // Scrolled so that the last line shows.
    const auto lastLine = static_cast<int>(::SendMessageA(memo_, EM_GETLINECOUNT, 0, 0)) - 1;
    EXPECT_GT(::SendMessageA(memo_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    RECT client;
    ::GetClientRect(memo_, &client);
    const LRESULT last =
        ::SendMessageA(memo_, EM_POSFROMCHAR,
                       static_cast<WPARAM>(::SendMessageA(memo_, EM_LINEINDEX, lastLine, 0)), 0);
    EXPECT_LT(static_cast<short>(HIWORD(last)), client.bottom);
}

TEST_F(Win32FormTest, KeyboardReachesRecoverOnlyThroughTab) {
    TempFolder storage;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    Show(form->Handle());
    const Lines greeting = LinesOf(memo_);
    ASSERT_EQ(::GetFocus(), memo_);

    for (const WPARAM key : std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, VK_SPACE, 'A'}) {
        Key(key);
    }
    EXPECT_EQ(LinesOf(memo_), greeting);
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    EXPECT_EQ(::GetFocus(), memo_);

    // Check comes first, before Recover.
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), ::GetDlgItem(panel_, TForm1::CheckButtonId));
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), button_);
    Key(VK_RETURN);
    ASSERT_TRUE(PassEnds(*form));
    Lines expected = greeting;
    expected.push_back("Nothing to recover");
    EXPECT_EQ(LinesOf(memo_), expected);
    ASSERT_EQ(::GetFocus(), button_);
    Key(VK_SPACE);
    ASSERT_TRUE(PassEnds(*form));
    expected.push_back("Nothing to recover");
    EXPECT_EQ(LinesOf(memo_), expected);
    Key(VK_ESCAPE);
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    EXPECT_EQ(LinesOf(memo_), expected);

    // On past the chooser, and the buttons that are grey, back to the log.
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), choose_);
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), memo_);
    EXPECT_TRUE(shown_.empty());
}

// The pixels that `control` paints of itself, as it prints its client area.
std::vector<COLORREF> PixelsOf(HWND control) {
    RECT client;
    ::GetClientRect(control, &client);
    const HDC screen = ::GetDC(control);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            pixels.push_back(::GetPixel(dc, x, y));
        }
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(control, screen);
    return pixels;
}

TEST_F(Win32FormTest, RecoverShowsTheKeyboardFocus) {
    const auto form = Open("tool.exe D:\\Games");
    Show(form->Handle());
    ASSERT_EQ(::GetFocus(), memo_);
    EXPECT_EQ(::SendMessageA(button_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
    const std::vector<COLORREF> withoutFocus = PixelsOf(button_);

    // Check comes first, before Recover.
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), ::GetDlgItem(panel_, TForm1::CheckButtonId));
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), button_);
    const std::vector<COLORREF> withFocus = PixelsOf(button_);
    EXPECT_NE(withFocus, withoutFocus);

    // Neither the system's request to hide the focus cues nor a mouse activation hides it.
    for (const WPARAM request :
         {MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS)}) {
        ::SendMessageA(button_, WM_CHANGEUISTATE, request, 0);
        ::SendMessageA(form->Handle(), WM_UPDATEUISTATE, request, 0);
        EXPECT_EQ(::SendMessageA(button_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
        EXPECT_EQ(PixelsOf(button_), withFocus);
    }
}

TEST_F(Win32FormTest, RecoverRunsAPassOverTheStorage) {
    for (const PassCase& c : kPassCases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        for (const FixtureFile& file : c.files) {
            storage.Write(file.path, file.content);
        }
        for (const char* folder : c.folders) {
            storage.MakeFolder(folder);
        }
        const auto form = Open("tool.exe \"" + storage.Path() + "\"");
        Show(form->Handle());
        Lines expected = LinesOf(memo_);

        // No batch is due before the end here but the first folder's, which shows at once:
        // each pass's lines reach the control in two changes, not one per line.
        form->SetPassBatching(std::chrono::hours(1), nullptr);
        for (const std::vector<std::string>& pass : c.passes) {
            TextChanges changes(memo_);
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(PassEnds(*form));
            EXPECT_EQ(changes.count, 2);
            expected = expected + NativeLogLines(pass);
            EXPECT_EQ(LinesOf(memo_), expected);
            EXPECT_EQ(ProgressOf(progress_), FoldersIn(pass));
            EXPECT_EQ(ProgressLimitOf(progress_), FoldersIn(pass));
        }
        for (const FixtureFile& file : c.after) {
            EXPECT_EQ(storage.Read(file.path), file.content) << file.path;
        }
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(Win32FormTest, ExceptionThatEndsAPassIsShownAfterItsLines) {
    for (const ClickFailureCase& c : kClickFailureCases) {
        SCOPED_TRACE(c.name);
        shown_.clear();
        TempFolder storage;
        const std::string entry = c.LayOut(storage);
        ASSERT_TRUE(::SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_READONLY));
        PassGate gate;
        const auto form = Open("tool.exe \"" + storage.Path() + "\"");
        const GateOpener opener{gate};
        form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
        Show(form->Handle());
        // The display is shown on the window's thread, with the log as it is then.
        std::vector<Lines> logWhenShown;
        DWORD shownOnThread = 0;
        application_.SetExceptionDisplay([&](const AnsiString& text) {
            shown_.push_back(text);
            logWhenShown.push_back(LinesOf(memo_));
            shownOnThread = ::GetCurrentThreadId();
        });
        const Lines greeting = LinesOf(memo_);
        const Lines doneLines = NativeLogLines(c.doneLines);
        const int foldersDone = FoldersIn(c.doneLines);

        ::SendMessageA(button_, BM_CLICK, 0, 0);
        // Held after the folders before the failing one: their lines are shown, no failure yet.
        if (foldersDone > 0) {
            ASSERT_TRUE(Until([&gate, foldersDone] { return gate.Reached() == foldersDone; }));
            ASSERT_TRUE(
                Until([this, foldersDone] { return ProgressOf(progress_) == foldersDone; }));
            EXPECT_EQ(LinesOf(memo_), greeting + doneLines);
            EXPECT_TRUE(shown_.empty());
        }
        gate.Open();
        ASSERT_TRUE(PassEnds(*form));

        const AnsiString message = ReadOnlyMessage(entry);
        EXPECT_EQ(shown_, std::vector<AnsiString>{message + "."});
        EXPECT_EQ(shownOnThread, ::GetCurrentThreadId());
        const Lines expected = greeting + doneLines + NativeLogLines(c.failingLines) +
                               Lines{"  pass stopped: " + message};
        ASSERT_EQ(logWhenShown.size(), 1u);
        EXPECT_EQ(logWhenShown[0], expected);
        EXPECT_EQ(LinesOf(memo_), expected);
        // The folder whose write failed was seen; the one after it was not.
        EXPECT_EQ(ProgressOf(progress_), foldersDone + 1);
        for (const FixtureFile& file : c.afterFailure) {
            EXPECT_EQ(storage.Read(file.path), file.content) << file.path;
        }
        EXPECT_TRUE(::IsWindowEnabled(button_));
        EXPECT_FALSE(::IsWindowEnabled(stop_));

        // The window goes on: the next pass runs in full.
        ASSERT_TRUE(::SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL));
        ::SendMessageA(button_, BM_CLICK, 0, 0);
        ASSERT_TRUE(PassEnds(*form));
        EXPECT_EQ(shown_.size(), 1u);
        const Lines after = LinesOf(memo_);
        ASSERT_GE(after.size(), expected.size());
        EXPECT_EQ(Lines(after.begin() + static_cast<std::ptrdiff_t>(expected.size()), after.end()),
                  NativeLogLines(c.nextPass));
        EXPECT_EQ(ProgressOf(progress_), FoldersIn(c.nextPass));
    }
}

TEST_F(Win32FormTest, PassRunsOffTheGuiThreadAndStartsNoSecondPass) {
    TempFolder storage;
    MakeGameFolders(storage, 5);
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    const HWND window = form->Handle();
    Show(window);
    const Lines greeting = LinesOf(memo_);

    // Check comes first, before Recover.
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), ::GetDlgItem(panel_, TForm1::CheckButtonId));
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), button_);
    Key(VK_RETURN);
    EXPECT_TRUE(form->PassRunning());
    EXPECT_FALSE(::IsWindowEnabled(button_));
    EXPECT_TRUE(::IsWindowEnabled(stop_));
    // The focus leaves the grey button for the log, where keys meant for Recover do nothing.
    EXPECT_EQ(::GetFocus(), memo_);
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    ASSERT_TRUE(Until([this] { return ProgressOf(progress_) == 1; }));
    EXPECT_EQ(ProgressLimitOf(progress_), 5);
    EXPECT_EQ(LinesOf(memo_), greeting + FolderLines(1, 1));

    // Clicks and keys meant for Recover while the pass runs, sent and queued, start nothing.
    for (const WPARAM key : std::vector<WPARAM>{VK_RETURN, VK_SPACE}) {
        Key(key);
    }
    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(TForm1::Button1Id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button_));
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(TForm1::Button1Id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button_));
    application_.ProcessMessages();
    gate.Step();
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 2; }));
    ASSERT_TRUE(Until([this] { return ProgressOf(progress_) == 2; }));
    EXPECT_EQ(LinesOf(memo_), greeting + FolderLines(1, 2));

    gate.Open();
    ASSERT_TRUE(PassEnds(*form));
    const Lines onePass = greeting + FolderLines(1, 5) + Lines{"Nothing to recover"};
    EXPECT_EQ(LinesOf(memo_), onePass);
    EXPECT_EQ(ProgressOf(progress_), 5);
    EXPECT_TRUE(::IsWindowEnabled(button_));
    EXPECT_FALSE(::IsWindowEnabled(stop_));
    EXPECT_EQ(::GetFocus(), button_);
    ::Sleep(100);
    application_.ProcessMessages();
    EXPECT_FALSE(form->PassRunning());
    EXPECT_EQ(LinesOf(memo_), onePass);
    EXPECT_TRUE(shown_.empty());
}

// The bar's state, from the shared table: its text (the bar's own, drawn over it), position and
// range, and no marquee.
TEST_F(Win32FormTest, BarTellsTheStateOfTheWindow) {
    for (const BarCase& c : kBarCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string root = folder.MakeFolder("Games") + "\\";
        for (const FixtureFile& file : kBarStorage) {
            folder.Write(std::string("Games/") + file.path, file.content);
        }
        const std::string other = folder.MakeFolder("Other");
        shown_.clear();
        PassGate gate;
        PassGate undoGate;
        const auto form = Open("tool.exe \"" + root + "\"");
        const GateOpener opener{gate};
        const GateOpener undoOpener{undoGate};
        form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
        Show(form->Handle());
        const auto recoverHeld = [&] {
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
            ASSERT_TRUE(Until([this] { return ProgressOf(progress_) == 1; }));
        };
        const auto recoverAll = [&] {
            gate.Open();
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(PassEnds(*form));
        };
        const auto undo = [&](bool held) {
            recoverAll();
            form->SetPassBatching(std::chrono::milliseconds(0), undoGate.Observer());
            if (!held) {
                undoGate.Open();
            }
            ASSERT_TRUE(::IsWindowEnabled(undo_));
            ::SendMessageA(undo_, BM_CLICK, 0, 0);
            if (held) {
                ASSERT_TRUE(Until([&undoGate] { return undoGate.Reached() == 1; }));
                ASSERT_TRUE(Until([this] { return ProgressOf(progress_) == 1; }));
            } else {
                ASSERT_TRUE(PassEnds(*form));
            }
        };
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
                ::SendMessageA(stop_, BM_CLICK, 0, 0);
                gate.Open();
                ASSERT_TRUE(PassEnds(*form));
                break;
            case BarMoment::AfterError: {
                std::error_code ignored;
                std::filesystem::remove_all(std::filesystem::path(Wide(root)), ignored);
                recoverAll();
                EXPECT_EQ(shown_.size(), 1u);
                break;
            }
            case BarMoment::AfterWriteError:
                ASSERT_TRUE(::SetFileAttributesA((root + NativePath(kBarReadOnlyEntry)).c_str(),
                                                 FILE_ATTRIBUTE_READONLY));
                recoverAll();
                EXPECT_EQ(shown_.size(), 1u);
                ::SetFileAttributesA((root + NativePath(kBarReadOnlyEntry)).c_str(),
                                     FILE_ATTRIBUTE_NORMAL);
                break;
            case BarMoment::DuringUndo:
                undo(true);
                break;
            case BarMoment::AfterUndo:
                undo(false);
                break;
            case BarMoment::AfterChoosing:
                recoverAll();
                form->SetFolderDialog([&other](HWND, const AnsiString&) { return other; });
                KeyWith(true, 'O');
                EXPECT_EQ(form->RootPath(), other + "\\");
                break;
        }
        EXPECT_EQ(TextOf(progress_), c.text);
        EXPECT_EQ(ProgressOf(progress_), c.done);
        EXPECT_EQ(ProgressLimitOf(progress_), c.limit);
        EXPECT_EQ(::GetWindowLongPtrA(progress_, GWL_STYLE) & PBS_MARQUEE, 0);
        gate.Open();
        undoGate.Open();
        EXPECT_TRUE(PassEnds(*form));
    }
}

// After a storage is chosen, by the picker from the log or from its button, the next key is
// meant for Recover; after the pass the focus is back there.
TEST_F(Win32FormTest, ChoosingAStorageGivesRecoverTheFocus) {
    TempFolder storage;
    const auto form = OpenAs(InstalledExecutable(), "");
    Show(form->Handle());
    ASSERT_EQ(::GetFocus(), memo_);
    std::string answer;
    form->SetFolderDialog([&answer](HWND, const AnsiString&) { return answer; });
    KeyWith(true, 'O');
    EXPECT_EQ(::GetFocus(), memo_);

    answer = storage.Path();
    KeyWith(true, 'O');
    EXPECT_EQ(::GetFocus(), button_);
    ::SetFocus(choose_);
    Key(VK_SPACE);
    EXPECT_EQ(::GetFocus(), button_);
    const Lines before = LinesOf(memo_);
    Key(VK_SPACE);
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(LinesOf(memo_), before + Lines{"Nothing to recover"});
    EXPECT_EQ(::GetFocus(), button_);
}

// Closing during an undo: the log says that the undo ends first, the window stays until it has.
TEST_F(Win32FormTest, ClosingDuringAnUndoSaysSoAndClosesWhenItHasEnded) {
    TempFolder storage;
    for (const FixtureFile& file : kBarStorage) {
        storage.Write(file.path, file.content);
    }
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    const HWND window = form->Handle();
    Show(window);
    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    const LogAtDestruction kept(memo_);
    ::SendMessageA(undo_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    KeyWith(true, 'Q');
    KeyWith(true, 'W');
    EXPECT_TRUE(::IsWindow(window));
    const Lines held = LinesOf(memo_);
    EXPECT_EQ(std::count(held.begin(), held.end(), "The window closes once the undo has finished"),
              1);
    gate.Open();
    ASSERT_TRUE(Until([window] { return !::IsWindow(window); }));
    EXPECT_EQ(kept.lines.back(), "2 file(s) restored");
    EXPECT_EQ(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/old.7z"));
    EXPECT_EQ(storage.Read("Game2/Game2.desktop"), DesktopEntry("runner Game2/old.7z"));
}

// Check, from the shared table: the command line's dry-run lines, nothing written, no journal;
// Ctrl+K does the same from the log, and Recover after it runs a real pass.
TEST_F(Win32FormTest, CheckShowsWhatRecoverWouldDoAndWritesNothing) {
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        for (const FixtureFile& file : c.files) {
            storage.Write(file.path, file.content);
        }
        for (const char* folder : c.folders) {
            storage.MakeFolder(folder);
        }
        const std::string listing = storage.Listing();
        const auto form = Open("tool.exe \"" + storage.Path() + "\"");
        Show(form->Handle());
        const HWND check = ::GetDlgItem(panel_, TForm1::CheckButtonId);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(TextOf(check), "Check");
        EXPECT_TRUE(::IsWindowEnabled(check));
        const Lines greeting = LinesOf(memo_);
        const Lines lines = NativeLogLines(c.lines);

        ASSERT_EQ(::GetFocus(), memo_);
        Key(VK_TAB);
        ASSERT_EQ(::GetFocus(), check);
        Key(VK_SPACE);
        ASSERT_TRUE(PassEnds(*form));
        EXPECT_EQ(LinesOf(memo_), greeting + lines);
        EXPECT_EQ(::GetFocus(), check);
        ::SetFocus(memo_);
        KeyWith(true, 'K');
        ASSERT_TRUE(PassEnds(*form));
        EXPECT_EQ(LinesOf(memo_), greeting + lines + lines);
        EXPECT_EQ(storage.Listing(), listing);
        for (const FixtureFile& file : c.files) {
            EXPECT_EQ(storage.Read(file.path), file.content);
        }
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::path(Wide(storage.Path() + ".tarnwick"))));
        EXPECT_FALSE(::IsWindowEnabled(undo_));

        ::SetFocus(check);
        Key(VK_TAB);
        ASSERT_EQ(::GetFocus(), button_);
        Key(VK_SPACE);
        ASSERT_TRUE(PassEnds(*form));
        EXPECT_EQ(LinesOf(memo_).back().find("would"), std::string::npos);
    }
}

TEST_F(Win32FormTest, StopEndsACheckAfterTheFolderInHand) {
    TempFolder storage;
    MakeGameFolders(storage, 5);
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    Show(form->Handle());
    const Lines greeting = LinesOf(memo_);
    KeyWith(true, 'K');
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    ASSERT_TRUE(Until([this] { return TextOf(progress_) == "1 of 5 folders"; }));
    EXPECT_FALSE(::IsWindowEnabled(button_));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel_, TForm1::CheckButtonId)));
    ::SendMessageA(stop_, BM_CLICK, 0, 0);
    gate.Open();
    ASSERT_TRUE(PassEnds(*form));
    const Lines stopped =
        greeting + FolderLines(1, 1) + Lines{"Stopped after 1 of 5 folders", "Nothing to recover"};
    EXPECT_EQ(LinesOf(memo_), stopped);
    EXPECT_EQ(TextOf(progress_), "Stopped after 1 of 5 folders");
}

TEST_F(Win32FormTest, StopEndsThePassAfterTheFolderInHand) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Stop");
        TempFolder storage;
        MakeGameFolders(storage, 5);
        storage.Write("Game1/Game1.desktop", DesktopEntry("runner Game1/old.7z"));
        storage.Write("Game1/new.7z", "");
        PassGate gate;
        const auto form = Open("tool.exe \"" + storage.Path() + "\"");
        const GateOpener opener{gate};
        form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
        Show(form->Handle());
        const Lines greeting = LinesOf(memo_);

        ::SendMessageA(button_, BM_CLICK, 0, 0);
        ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
        gate.Step();
        ASSERT_TRUE(Until([&gate] { return gate.Reached() == 2; }));
        if (escape) {
            Key(VK_ESCAPE);
        } else {
            ::SendMessageA(stop_, BM_CLICK, 0, 0);
        }
        EXPECT_FALSE(::IsWindowEnabled(stop_));
        EXPECT_TRUE(form->PassRunning());
        gate.Open();
        ASSERT_TRUE(PassEnds(*form));
        const Lines stopped = greeting +
                              Lines{"Processing \"Game1\"...",
                                    NativeLogLine("Wrong path in Exec command: \"Game1/old.7z\""),
                                    NativeLogLine("  changed to: \"Game1/new.7z\"")} +
                              FolderLines(2, 2) +
                              Lines{"Stopped after 2 of 5 folders", "1 path(es) recovered"};
        EXPECT_EQ(LinesOf(memo_), stopped);
        EXPECT_EQ(ProgressOf(progress_), 2);
        EXPECT_EQ(ProgressLimitOf(progress_), 5);
        EXPECT_EQ(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/new.7z"));
        EXPECT_TRUE(::IsWindowVisible(form->Handle()));
        EXPECT_TRUE(::IsWindowEnabled(button_));
        // The overview counts the folders done before the stop.
        EXPECT_EQ(TextsOf(OverviewEntriesOf(::GetDlgItem(form->Handle(), TForm1::OverviewId))),
                  (Lines{"All", "1 changed", "1 desktop entry not found"}));

        // A new pass after a stop runs over every folder again.
        ::SendMessageA(button_, BM_CLICK, 0, 0);
        ASSERT_TRUE(PassEnds(*form));
        EXPECT_EQ(LinesOf(memo_).back(), "Nothing to recover");
        EXPECT_EQ(ProgressOf(progress_), 5);
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(Win32FormTest, ClosingDuringAPassStopsItThenCloses) {
    TempFolder storage;
    for (const char* game : {"Game1", "Game2", "Game3"}) {
        const std::string name(game);
        storage.Write(name + "/" + name + ".desktop", DesktopEntry("runner " + name + "/old.7z"));
        storage.Write(name + "/new.7z", "");
    }
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    const HWND window = form->Handle();
    Show(window);
    const LogAtDestruction lastLog(memo_);

    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    application_.ProcessMessages();
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(form->PassRunning());
    gate.Open();
    ASSERT_TRUE(Until([window] { return !::IsWindow(window); }));
    EXPECT_FALSE(form->PassRunning());
    ASSERT_GE(lastLog.lines.size(), 2u);
    EXPECT_EQ(Lines(lastLog.lines.end() - 2, lastLog.lines.end()),
              (Lines{"Stopped after 1 of 3 folders", "1 path(es) recovered"}));
    // The folder in hand was rewritten in full, and no later one was touched.
    EXPECT_EQ(storage.Read("Game1/Game1.desktop"), DesktopEntry("runner Game1/new.7z"));
    EXPECT_EQ(storage.Read("Game2/Game2.desktop"), DesktopEntry("runner Game2/old.7z"));
    EXPECT_EQ(storage.Read("Game3/Game3.desktop"), DesktopEntry("runner Game3/old.7z"));
    EXPECT_TRUE(shown_.empty());
}

// Undo last pass puts back what the last pass changed, on the pass's thread, and is enabled
// only while the storage's journal holds a pass to undo: also one from an earlier run.
TEST_F(Win32FormTest, UndoLastPassRestoresTheFilesOfTheLastPass) {
    TempFolder storage;
    const std::string stale = DesktopEntry("runner Alpha/old.7z");
    storage.Write("Alpha/Alpha.desktop", stale);
    storage.Write("Alpha/new.7z", "");
    const std::string commandLine = "tool.exe \"" + storage.Path() + "\"";
    {
        const auto form = Open(commandLine);
        Show(form->Handle());
        EXPECT_FALSE(::IsWindowEnabled(undo_));
        ::SendMessageA(button_, BM_CLICK, 0, 0);
        ASSERT_TRUE(PassEnds(*form));
        ASSERT_NE(storage.Read("Alpha/Alpha.desktop"), stale);
        EXPECT_TRUE(::IsWindowEnabled(undo_));
    }

    const auto form = Open(commandLine);
    Show(form->Handle());
    ASSERT_TRUE(Until([this] { return ::IsWindowEnabled(undo_) != FALSE; }));
    const Lines before = LinesOf(memo_);
    ::SendMessageA(undo_, BM_CLICK, 0, 0);
    EXPECT_TRUE(form->PassRunning());
    EXPECT_FALSE(::IsWindowEnabled(button_));
    EXPECT_FALSE(::IsWindowEnabled(stop_));
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), stale);
    const Lines after = LinesOf(memo_);
    ASSERT_EQ(after.size(), before.size() + 3);
    EXPECT_EQ(after[before.size()].rfind("Undoing the pass of 20", 0), 0u) << after[before.size()];
    EXPECT_EQ(after[before.size() + 1],
              "  restored: \"" + NativePath("Alpha/Alpha.desktop") + "\"");
    EXPECT_EQ(after[before.size() + 2], "1 file(s) restored");
    EXPECT_FALSE(::IsWindowEnabled(undo_));
    EXPECT_TRUE(::IsWindowEnabled(button_));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(Win32FormTest, ExceptionInFormCreateIsShownAndTheWindowOpens) {
    std::vector<AnsiString> arguments;
    for (const std::string& argument : kFailingFormArguments) {
        arguments.push_back(NativePath(argument));
    }
    const std::string rootPath = NativePath(kFailingFormRootPath);
    // With no settings a pass reads the current folder, so that is an empty one here.
    TempFolder storage;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(storage.Path());
    for (const FormCreateFailureCase& c : kFormCreateFailureCases) {
        SCOPED_TRACE(c.name);
        shown_.clear();
        const auto form = application_.CreateForm<FailingForm<TForm1>>(
            arguments, AnsiString(kExecutable), MakeThrown(c.thrown, "Greeting failed"),
            c.afterGreeting);
        EXPECT_EQ(shown_, std::vector<AnsiString>{c.shown});
        Find(form->Handle());
        const Lines log =
            c.afterGreeting ? Greeting(rootPath, kFailingFormFileMask) : Lines{"Memo1"};
        EXPECT_EQ(LinesOf(memo_), log);
        EXPECT_EQ(form->RootPath(), c.afterGreeting ? rootPath : "");
        EXPECT_EQ(form->FileMask(), c.afterGreeting ? kFailingFormFileMask : "");

        Show(form->Handle());
        if (!c.afterGreeting) {
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(PassEnds(*form));
            Lines after = log;
            after.push_back("Nothing to recover");
            EXPECT_EQ(LinesOf(memo_), after);
        }
        EXPECT_EQ(shown_.size(), 1u);
    }
    std::filesystem::current_path(previous);
}

TEST_F(Win32FormTest, ExceptionTextFollowsTheDotRule) {
    std::vector<ExceptionTextCase> cases = kExceptionTextCases;
    // A letter of the ANSI code page, one byte above 0x7F.
    cases.push_back(
        {"ends in an ANSI letter", Thrown::Exception, "Schreibfehler \xFC", "Schreibfehler \xFC."});
    for (const ExceptionTextCase& c : cases) {
        shown_.clear();
        application_.ShowException(MakeThrown(c.thrown, c.message));
        EXPECT_EQ(shown_, std::vector<AnsiString>{c.shown}) << c.name;
    }
}

// What the message box showed, read while it is open.
struct BoxSeen {
    bool found = false;
    std::string caption;
    std::string text;
    bool ok = false;
    bool cancel = false;
    bool stopIcon = false;
};
BoxSeen seen;

BOOL CALLBACK InspectBox(HWND window, LPARAM) {
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !::IsWindowVisible(window)) {
        return TRUE;
    }
    seen.found = true;
    seen.caption = TextOf(window);
    seen.ok = ::GetDlgItem(window, IDOK) != nullptr;
    seen.cancel =
        ::GetDlgItem(window, IDCANCEL) != nullptr || ::GetDlgItem(window, IDNO) != nullptr;
    // The box's text and its icon are static controls: the one with text, the one with an icon.
    const HICON stop = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32513));  // IDI_HAND
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::GetClassNameA(child, className, sizeof className);
        if (std::string(className) == "Static") {
            const auto icon = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
            if (icon != nullptr) {
                seen.stopIcon = seen.stopIcon || icon == stop;
            } else if (!TextOf(child).empty()) {
                seen.text = TextOf(child);
            }
        }
    }
    ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

void CALLBACK LookForTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), InspectBox, 0);
    if (seen.found) {
        ::KillTimer(nullptr, timer);
    }
}

BOOL CALLBACK CloseAnyBox(HWND window, LPARAM) {
    ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void CALLBACK GiveUpOnTheBox(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), CloseAnyBox, 0);
}

TEST_F(Win32FormTest, MessageBoxHasTheTitleTheStopIconAndOneOk) {
    const auto form = Open("tool.exe");
    Show(form->Handle());
    seen = BoxSeen();
    // Whatever the look finds, the box is closed by it; a box that never shows ends the test.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, LookForTheBox);
    const UINT_PTR limit = ::SetTimer(nullptr, 0, 120000, GiveUpOnTheBox);
    application_.ShowMessageBox("Disk full.");
    ::KillTimer(nullptr, timer);
    ::KillTimer(nullptr, limit);

    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Tarnwick");
    EXPECT_EQ(seen.text, "Disk full.");
    EXPECT_TRUE(seen.ok);
    EXPECT_FALSE(seen.cancel);
    EXPECT_TRUE(seen.stopIcon);
}

TEST_F(Win32FormTest, StorageComesFromTheArgumentThenTheRememberedOneThenTheOwnFolder) {
    for (const StorageSourceCase& c : kStorageSourceCases) {
        SCOPED_TRACE(c.name);
        TempFolder appData;
        const ScopedVariable settings(L"APPDATA", appData.Path());
        if (c.remembered) {
            appData.Write("Tarnwick/tarnwick.ini", "[storage]\r\nlast=D:\\Remembered\r\n");
        }
        const std::string executable = c.installed ? InstalledExecutable() : kExecutable;
        const auto form = OpenAs(executable, c.argument ? "tool.exe D:\\Games" : "tool.exe");
        std::string rootPath;
        switch (c.source) {
            case StorageSource::Argument:
                rootPath = "D:\\Games\\";
                break;
            case StorageSource::Remembered:
                rootPath = "D:\\Remembered\\";
                break;
            case StorageSource::OwnFolder:
                rootPath = "C:\\Tools\\";
                break;
            case StorageSource::None:
                break;
        }
        const Lines lines = LinesOf(memo_);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(),
                  "Usage: " + std::string(c.installed ? "tarnwick.exe" : "tool.exe") +
                      " [RootPath] [FileMask]");
        EXPECT_EQ(Lines(lines.begin() + 4, lines.end()), StorageGreetingTail(rootPath));
        EXPECT_EQ(form->RootPath(), rootPath);
        EXPECT_EQ(::IsWindowEnabled(button_) != FALSE, !rootPath.empty());
        EXPECT_TRUE(::IsWindowEnabled(choose_));
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(Win32FormTest, InstalledProgramWaitsForAStorageToBeChosenAndRemembersIt) {
    TempFolder storage;
    storage.MakeFolder("Alpha");
    // What the user keeps in the file stays as it is.
    const std::string notes = "; my notes\r\n[window]\r\nlast=kept\r\n";
    appDataFolder_->Write("Tarnwick/tarnwick.ini", notes);
    const auto form = OpenAs(InstalledExecutable(), "tarnwick.exe");
    Show(form->Handle());
    const Lines greeting = LinesOf(memo_);
    EXPECT_EQ(Lines(greeting.begin() + 4, greeting.end()), StorageGreetingTail(""));
    EXPECT_FALSE(::IsWindowEnabled(button_));

    // Recover takes no key while there is no storage: Tab goes on to the chooser.
    ASSERT_EQ(::GetFocus(), memo_);
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), choose_);
    std::string start;
    int asked = 0;
    std::string answer;  // a cancelled dialog first
    form->SetFolderDialog([&](HWND owner, const AnsiString& from) {
        EXPECT_EQ(owner, form->Handle());
        start = from;
        ++asked;
        return answer;
    });
    Key(VK_SPACE);
    EXPECT_EQ(asked, 1);
    wchar_t home[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
    EXPECT_EQ(Wide(start), std::wstring(home));
    EXPECT_EQ(LinesOf(memo_), greeting);
    EXPECT_FALSE(::IsWindowEnabled(button_));
    EXPECT_EQ(appDataFolder_->Read("Tarnwick/tarnwick.ini"), notes);

    // Ctrl+O opens the dialog from anywhere in the window.
    answer = storage.Path().substr(0, storage.Path().size() - 1);
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), memo_);
    KeyWith(true, 'O');
    EXPECT_EQ(asked, 2);
    const std::string rootLine = "Root path is set to \"" + storage.Path() + "\"";
    EXPECT_EQ(LinesOf(memo_), greeting + Lines{rootLine});
    EXPECT_EQ(form->RootPath(), storage.Path());
    ASSERT_TRUE(::IsWindowEnabled(button_));
    EXPECT_EQ(appDataFolder_->Read("Tarnwick/tarnwick.ini"),
              notes + "[storage]\r\nlast=" + storage.Path() + "\r\n");
    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(LinesOf(memo_),
              greeting + Lines({rootLine, "Processing \"Alpha\"...",
                                "  desktop entry not found: \"Alpha\\Alpha.desktop\"",
                                "Nothing to recover"}));
    // The next choice starts at the storage, and takes the remembered one's place.
    answer = "D:\\Other";
    ::SendMessageA(choose_, BM_CLICK, 0, 0);
    EXPECT_EQ(start, storage.Path());
    EXPECT_EQ(appDataFolder_->Read("Tarnwick/tarnwick.ini"),
              notes + "[storage]\r\nlast=D:\\Other\\\r\n");
    EXPECT_TRUE(shown_.empty());

    // Every later start takes it, installed or not; an argument still comes first.
    for (const std::string& executable : {InstalledExecutable(), std::string(kExecutable)}) {
        const auto next = OpenAs(executable, "tarnwick.exe");
        EXPECT_EQ(next->RootPath(), "D:\\Other\\");
    }
    EXPECT_EQ(OpenAs(InstalledExecutable(), "tarnwick.exe D:\\Games")->RootPath(), "D:\\Games\\");
}

TEST_F(Win32FormTest, StorageThatCannotBeRememberedIsTakenAndTheFailureShown) {
    // The settings folder's place holds a file.
    appDataFolder_->Write("Tarnwick", "");
    const auto form = OpenAs(InstalledExecutable(), "tarnwick.exe");
    form->SetFolderDialog([](HWND, const AnsiString&) { return AnsiString("D:\\Games"); });
    ::SendMessageA(choose_, BM_CLICK, 0, 0);
    EXPECT_EQ(form->RootPath(), "D:\\Games\\");
    EXPECT_TRUE(::IsWindowEnabled(button_));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].rfind("Unable to write to " + SettingsFile() + ": ", 0), 0u) << shown_[0];
    EXPECT_EQ(appDataFolder_->Read("Tarnwick"), "");
}

TEST(RememberedStorageTest, ReadsBoundedAndWritesAllAtOnce) {
    TempFolder folder;
    const RememberedStorage remembered(folder.Path() + "Tarnwick\\tarnwick.ini");
    EXPECT_EQ(remembered.Read(), "");
    remembered.Write("D:\\Games\\");
    EXPECT_EQ(folder.Read("Tarnwick/tarnwick.ini"), "[storage]\r\nlast=D:\\Games\\\r\n");
    EXPECT_EQ(remembered.Read(), "D:\\Games\\");
    EXPECT_EQ(folder.Listing("Tarnwick"), "tarnwick.ini");

    // A file far larger than any settings file is neither read nor replaced.
    const std::string huge =
        "[storage]\r\nlast=D:\\Huge\\\r\n" + std::string(kDesktopEntryLimit, ';');
    folder.Write("Tarnwick/tarnwick.ini", huge);
    EXPECT_EQ(remembered.Read(), "");
    EXPECT_THROW(remembered.Write("D:\\Games\\"), Exception);
    EXPECT_EQ(folder.Read("Tarnwick/tarnwick.ini"), huge);
    EXPECT_EQ(folder.Listing("Tarnwick"), "tarnwick.ini");
}

TEST_F(Win32FormTest, DroppedFolderBecomesTheStorage) {
    TempFolder place;
    place.MakeFolder("Games");
    place.MakeFolder("Other");
    place.Write("notes.txt", "");
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.name);
        const auto form = OpenAs(InstalledExecutable(), "tarnwick.exe");
        Show(form->Handle());
        const Lines greeting = LinesOf(memo_);
        std::vector<std::string> paths;
        for (const char* dropped : c.dropped) {
            paths.push_back(place.Path() + dropped);
        }
        ::SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(paths)), 0);
        const std::string games = place.Path() + "Games\\";
        EXPECT_EQ(form->RootPath(), c.taken ? games : "");
        EXPECT_EQ(LinesOf(memo_),
                  c.taken ? greeting + Lines{"Root path is set to \"" + games + "\""} : greeting);
        EXPECT_EQ(::IsWindowEnabled(button_) != FALSE, c.taken);
        EXPECT_EQ(RememberedStorage(SettingsFile()).Read(), c.taken ? games : "");
        EXPECT_TRUE(shown_.empty());
    }

    // During a pass the storage stays as it is.
    TempFolder storage;
    MakeGameFolders(storage, 2);
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    Show(form->Handle());
    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    ::SendMessageA(form->Handle(), WM_DROPFILES,
                   reinterpret_cast<WPARAM>(DropOf({place.Path() + "Games"})), 0);
    gate.Open();
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(form->RootPath(), storage.Path());
}

TEST_F(Win32FormTest, KeysOfTheWindowWhereverTheFocusIs) {
    std::vector<WindowKeyCase> cases = kWindowKeyCases;
    // The system's own key for closing a window.
    cases.push_back({"Alt+F4 closes", false, 0, KeyEffect::Closes});
    for (const WindowKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        MakeGameFolders(storage, 3);
        const std::string stale = DesktopEntry("runner Game1/old.7z");
        storage.Write("Game1/Game1.desktop", stale);
        storage.Write("Game1/new.7z", "");
        PassGate gate;
        const auto form = Open("tool.exe \"" + storage.Path() + "\"");
        const GateOpener opener{gate};
        const HWND window = form->Handle();
        Show(window);
        int asked = 0;
        form->SetFolderDialog([&asked](HWND, const AnsiString&) {
            ++asked;
            return AnsiString();
        });
        if (c.effect == KeyEffect::Undoes) {
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(PassEnds(*form));
            ASSERT_NE(storage.Read("Game1/Game1.desktop"), stale);
        }
        if (c.effect == KeyEffect::Stops) {
            form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
            ::SendMessageA(button_, BM_CLICK, 0, 0);
            ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
        }
        // From the log and from a button alike.
        for (const HWND focus : {memo_, choose_}) {
            if (!::IsWindow(window) || (c.effect == KeyEffect::Stops && focus == choose_)) {
                continue;
            }
            ::SetFocus(focus);
            if (c.key == 0) {
                ::PostMessageA(::GetFocus(), WM_SYSKEYDOWN, VK_F4, 0x20000001);
                application_.ProcessMessages();
            } else {
                KeyWith(c.control, static_cast<WPARAM>(c.key == 0x1B ? VK_ESCAPE : c.key));
            }
            switch (c.effect) {
                case KeyEffect::Closes:
                    EXPECT_FALSE(::IsWindow(window));
                    break;
                case KeyEffect::Chooses:
                    EXPECT_EQ(asked, focus == memo_ ? 1 : 2);
                    break;
                case KeyEffect::Undoes:
                    ASSERT_TRUE(PassEnds(*form));
                    EXPECT_EQ(storage.Read("Game1/Game1.desktop"), stale);
                    break;
                case KeyEffect::Stops:
                    EXPECT_FALSE(::IsWindowEnabled(stop_));
                    gate.Open();
                    ASSERT_TRUE(PassEnds(*form));
                    EXPECT_EQ(LinesOf(memo_).rbegin()[1], "Stopped after 1 of 3 folders");
                    break;
            }
        }
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(Win32FormTest, LogMenuCopiesSelectsAllAndSavesTheLog) {
    const auto form = Open("tool.exe D:\\Games");
    Show(form->Handle());
    std::vector<MenuEntry> entries;
    UINT pick = 0;
    POINT at{};
    form->SetPopupMenu([&](HWND, HMENU menu, POINT where) {
        entries = EntriesOf(menu);
        at = where;
        return pick;
    });
    ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), MAKELPARAM(300, 200));
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 200);
    const std::vector<MenuEntry> menu = {{"Copy", TForm1::CopyCommand, false},
                                         {"Select All", TForm1::SelectAllCommand, true},
                                         {"", 0, false},
                                         {"Save log as\xE2\x80\xA6", TForm1::SaveLogCommand, true}};
    EXPECT_EQ(entries, menu);

    // Select All selects the whole log, after which Copy can copy it.
    pick = TForm1::SelectAllCommand;
    ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
    DWORD start = 1;
    DWORD end = 0;
    ::SendMessageA(memo_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(::GetWindowTextLengthA(memo_)));
    pick = 0;
    ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(Win32FormTest, SaveLogAsWritesTheWholeLogToTheChosenFile) {
    for (const SaveLogCase& c : kSaveLogCases) {
        SCOPED_TRACE(c.name);
        shown_.clear();
        TempFolder folder;
        const std::string older = "an older log\r\n";
        if (c.existed) {
            folder.Write("saved.log", older);
        }
        const auto form = Open("tool.exe D:\\Games");
        const std::string chosen = c.chosen != nullptr ? folder.Path() + NativePath(c.chosen) : "";
        int asked = 0;
        form->SetSaveFileDialog([&](HWND) {
            ++asked;
            return AnsiString(chosen);
        });
        form->SetPopupMenu([](HWND, HMENU, POINT) { return TForm1::SaveLogCommand; });
        ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
        EXPECT_EQ(asked, 1);

        std::string log;
        for (const std::string& line : Greeting("D:\\Games\\", "*.7z")) {
            log += line + "\r\n";
        }
        if (c.written) {
            EXPECT_EQ(folder.Read("saved.log"), log);
            EXPECT_TRUE(shown_.empty());
        } else {
            EXPECT_EQ(folder.Read("saved.log"), c.existed ? older : "");
            if (c.chosen == nullptr) {
                EXPECT_TRUE(shown_.empty());
            } else {
                ASSERT_EQ(shown_.size(), 1u);
                EXPECT_EQ(shown_[0].rfind("Unable to write to " + chosen + ": ", 0), 0u)
                    << shown_[0];
            }
        }
        // Nothing is left beside the file.
        EXPECT_EQ(folder.Listing(), c.existed || c.written ? "saved.log" : "");
    }
}

// --- The overview under the log, and its filter.

// A folder of the overview's storage: its files, the entry that counts it after a Check and the
// lines that the Check gives it.
struct OverviewFolder {
    const char* name;
    std::vector<FixtureFile> files;  // none: an empty folder
    const char* entry;
    Lines lines;
};

std::string TooLargeEntry() {
    return DesktopEntry("runner Hotel/a.7z") + std::string(kDesktopEntryLimit, '#');
}

// Folders of six kinds, two of them twice, in the order that the pass takes them.
const std::vector<OverviewFolder>& OverviewFolders() {
    static const std::vector<OverviewFolder> folders = {
        {"Alpha",
         {{"Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z")}, {"Alpha/new.7z", ""}},
         "2 would change",
         {"Processing \"Alpha\"...", "Wrong path in Exec command: \"Alpha/old.7z\"",
          "  would change to: \"Alpha/new.7z\""}},
        {"Bravo",
         {{"Bravo/Bravo.desktop", DesktopEntry("runner Bravo/b.7z")}, {"Bravo/b.7z", ""}},
         "1 OK",
         {"Processing \"Bravo\"...OK"}},
        {"Charlie",
         {{"Charlie/Charlie.desktop", DesktopEntry("runner Charlie/old.7z")}},
         "2 archive not found",
         {"Processing \"Charlie\"...", "Wrong path in Exec command: \"Charlie/old.7z\"",
          "  game archive not found"}},
        {"Delta",
         {},
         "1 desktop entry not found",
         {"Processing \"Delta\"...", "  desktop entry not found: \"Delta/Delta.desktop\""}},
        {"Echo",
         {{"Echo/Echo.desktop", DesktopEntry("runner Echo/old.7z")}, {"Echo/new.7z", ""}},
         "2 would change",
         {"Processing \"Echo\"...", "Wrong path in Exec command: \"Echo/old.7z\"",
          "  would change to: \"Echo/new.7z\""}},
        {"Foxtrot",
         {{"Foxtrot/Foxtrot.desktop", DesktopEntry("runner --full")}},
         "1 no path in Exec",
         {"Processing \"Foxtrot\"...", "  path entry in Exec value not found: \"runner --full\""}},
        {"Golf",
         {{"Golf/Golf.desktop", DesktopEntry("runner Golf/old.7z")}},
         "2 archive not found",
         {"Processing \"Golf\"...", "Wrong path in Exec command: \"Golf/old.7z\"",
          "  game archive not found"}},
        {"Hotel",
         {{"Hotel/Hotel.desktop", TooLargeEntry()}},
         "1 left alone",
         {"Processing \"Hotel\"...",
          "  desktop entry file too large: \"" + NativePath("Hotel/Hotel.desktop") + "\""}},
    };
    return folders;
}

// The overview's entries after a Check of OverviewFolders(), in their order.
const Lines kOverviewEntries = {"All",
                                "2 would change",
                                "1 OK",
                                "2 archive not found",
                                "1 no path in Exec",
                                "1 desktop entry not found",
                                "1 left alone"};

void LayOutOverviewStorage(const TempFolder& storage) {
    for (const OverviewFolder& folder : OverviewFolders()) {
        storage.MakeFolder(folder.name);
        for (const FixtureFile& file : folder.files) {
            storage.Write(file.path, file.content);
        }
    }
}

// The lines of a Check of OverviewFolders() that a filter on `entry` shows; every line of the
// Check for "All".
Lines CheckLinesOf(const std::string& entry) {
    Lines lines;
    for (const OverviewFolder& folder : OverviewFolders()) {
        if (entry == "All" || entry == folder.entry) {
            lines = lines + NativeLogLines(folder.lines);
        }
    }
    if (entry == "All") {
        lines.push_back("2 path(es) would be recovered");
    }
    return lines;
}

// The entry of `strip` that reads `text`; null when there is none.
HWND EntryReading(HWND strip, const std::string& text) {
    for (const HWND entry : OverviewEntriesOf(strip)) {
        if (TextOf(entry) == text) {
            return entry;
        }
    }
    return nullptr;
}

std::vector<bool> ChecksOf(const std::vector<HWND>& entries) {
    std::vector<bool> checks;
    for (const HWND entry : entries) {
        checks.push_back(::SendMessageA(entry, BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
    return checks;
}

// The window whose tooltip control is looked for, and the control once found.
struct TooltipsSearch {
    HWND form;
    HWND found = nullptr;
};

BOOL CALLBACK FindTooltips(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TooltipsSearch*>(data);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::string(className) == TOOLTIPS_CLASSA &&
        ::GetWindow(window, GW_OWNER) == search->form) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The tooltip control of the window `form`.
HWND TooltipsOf(HWND form) {
    TooltipsSearch search{form};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindTooltips, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The tooltip text of the control `tool` of `parent`; empty when it has none.
std::string TipOf(HWND tooltips, HWND parent, HWND tool) {
    char text[256] = {};
    TTTOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = parent;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text;
    ::SendMessageA(tooltips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
    return text;
}

// After a Check, the overview counts the folders of each kind; each entry's filter shows exactly
// the lines of its folders, in their order, and All the whole log again. The entries are one
// group of push-like check boxes in a row, each as wide as its text, with a tooltip that says
// what it shows.
TEST_F(Win32FormTest, OverviewCountsTheCheckAndEachEntryShowsItsFoldersLines) {
    TempFolder storage;
    LayOutOverviewStorage(storage);
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    Show(form->Handle());
    const HWND strip = ::GetDlgItem(form->Handle(), TForm1::OverviewId);
    const HWND check = ::GetDlgItem(panel_, TForm1::CheckButtonId);
    const Lines greeting = LinesOf(memo_);
    ::SendMessageA(check, BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    const Lines whole = greeting + CheckLinesOf("All");
    ASSERT_EQ(LinesOf(memo_), whole);

    const std::vector<HWND> entries = OverviewEntriesOf(strip);
    ASSERT_EQ(TextsOf(entries), kOverviewEntries);
    std::vector<bool> allChecked(entries.size(), false);
    allChecked[0] = true;
    EXPECT_EQ(ChecksOf(entries), allChecked);

    // Left to right from the strip's start, each as wide as its text in the window's font.
    const HDC dc = ::GetDC(strip);
    const HGDIOBJ before =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(memo_, WM_GETFONT, 0, 0)));
    int left = 5;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(TextOf(entries[i]));
        const auto style = static_cast<DWORD>(::GetWindowLongPtrA(entries[i], GWL_STYLE));
        EXPECT_EQ(style & BS_TYPEMASK, BS_CHECKBOX);
        EXPECT_NE(style & BS_PUSHLIKE, 0u);
        EXPECT_NE(style & WS_TABSTOP, 0u);
        EXPECT_EQ((style & WS_GROUP) != 0, i == 0);
        EXPECT_EQ(::GetDlgCtrlID(entries[i]), TForm1::OverviewEntryId + static_cast<int>(i));
        const RECT place = PlaceOf(entries[i]);
        EXPECT_EQ(place.top, 2);
        EXPECT_EQ(place.bottom - place.top, 20);
        EXPECT_GE(place.left, left);
        SIZE text{};
        const std::string caption = TextOf(entries[i]);
        ::GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
        EXPECT_GE(place.right - place.left, text.cx + 4);
        EXPECT_LE(place.right - place.left, text.cx + 30);
        left = place.right;
    }
    EXPECT_LE(left, 912);
    ::SelectObject(dc, before);
    ::ReleaseDC(strip, dc);

    const HWND tooltips = TooltipsOf(form->Handle());
    ASSERT_NE(tooltips, nullptr);
    EXPECT_EQ(TipOf(tooltips, strip, entries[0]), "Show every line of the log");
    EXPECT_EQ(TipOf(tooltips, strip, entries[1]),
              "Show only the lines of the folders with: would change");
    EXPECT_EQ(TipOf(tooltips, strip, entries[4]),
              "Show only the lines of the folders with: no path in Exec");

    // Each filter, chosen with a click, and All between them; the menu's last item follows.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::string entry = kOverviewEntries[i];
        SCOPED_TRACE(entry);
        ::SendMessageA(entries[i], BM_CLICK, 0, 0);
        application_.ProcessMessages();
        EXPECT_EQ(LinesOf(memo_), CheckLinesOf(entry));
        std::vector<bool> checked(entries.size(), false);
        checked[i] = true;
        EXPECT_EQ(ChecksOf(entries), checked);
        std::vector<MenuEntry> menu;
        form->SetPopupMenu([&menu](HWND, HMENU shown, POINT) {
            menu = EntriesOf(shown);
            return 0u;
        });
        ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
        ASSERT_EQ(menu.size(), 4u);
        EXPECT_EQ(menu[3],
                  (MenuEntry{"Save shown lines as\xE2\x80\xA6", TForm1::SaveLogCommand, true}));
        ::SendMessageA(entries[0], BM_CLICK, 0, 0);
        application_.ProcessMessages();
        EXPECT_EQ(LinesOf(memo_), whole);
        ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
        ASSERT_EQ(menu.size(), 4u);
        EXPECT_EQ(menu[3].text, "Save log as\xE2\x80\xA6");
    }
    // From one filter straight to another.
    ::SendMessageA(entries[3], BM_CLICK, 0, 0);
    ::SendMessageA(entries[6], BM_CLICK, 0, 0);
    application_.ProcessMessages();
    EXPECT_EQ(LinesOf(memo_), CheckLinesOf("1 left alone"));
    EXPECT_TRUE(shown_.empty());
}

// Tab goes from the log through every entry to Check; Space or Enter chooses the entry that has
// the focus, and Enter there starts no run.
TEST_F(Win32FormTest, KeyboardReachesAndChoosesTheOverviewEntries) {
    TempFolder storage;
    LayOutOverviewStorage(storage);
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    Show(form->Handle());
    const HWND strip = ::GetDlgItem(form->Handle(), TForm1::OverviewId);
    const HWND check = ::GetDlgItem(panel_, TForm1::CheckButtonId);
    const Lines greeting = LinesOf(memo_);
    ASSERT_EQ(::GetFocus(), memo_);
    KeyWith(true, 'K');
    ASSERT_TRUE(PassEnds(*form));
    const Lines whole = greeting + CheckLinesOf("All");
    const std::vector<HWND> entries = OverviewEntriesOf(strip);
    ASSERT_EQ(entries.size(), kOverviewEntries.size());

    ASSERT_EQ(::GetFocus(), memo_);
    for (const HWND entry : entries) {
        Key(VK_TAB);
        ASSERT_EQ(::GetFocus(), entry) << TextOf(::GetFocus());
        // The focus alone chooses nothing.
        EXPECT_EQ(LinesOf(memo_), whole);
    }
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), check);

    struct KeyCase {
        const char* name;
        WPARAM key;
        std::size_t entry;
    };
    for (const KeyCase& c : {KeyCase{"Space", VK_SPACE, 3}, KeyCase{"Enter", VK_RETURN, 5},
                             KeyCase{"Space on All", VK_SPACE, 0}}) {
        SCOPED_TRACE(c.name);
        ::SetFocus(entries[c.entry]);
        application_.ProcessMessages();
        Key(c.key);
        EXPECT_FALSE(form->PassRunning());
        EXPECT_EQ(LinesOf(memo_), c.entry == 0 ? whole : CheckLinesOf(kOverviewEntries[c.entry]));
        EXPECT_EQ(::SendMessageA(entries[c.entry], BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(::GetFocus(), entries[c.entry]);
    }
    EXPECT_TRUE(shown_.empty());
}

// Save shown lines writes what the filter shows, CR LF after each line; All saves the whole log
// again.
TEST_F(Win32FormTest, SaveShownLinesWritesExactlyTheShownLines) {
    TempFolder storage;
    LayOutOverviewStorage(storage);
    TempFolder folder;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    Show(form->Handle());
    const HWND strip = ::GetDlgItem(form->Handle(), TForm1::OverviewId);
    const Lines greeting = LinesOf(memo_);
    ::SendMessageA(::GetDlgItem(panel_, TForm1::CheckButtonId), BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    form->SetPopupMenu([](HWND, HMENU, POINT) { return TForm1::SaveLogCommand; });
    const auto joined = [](const Lines& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        return text;
    };
    for (const char* entry : {"2 archive not found", "1 OK", "All"}) {
        SCOPED_TRACE(entry);
        const std::string chosen = folder.Path() + "saved.log";
        form->SetSaveFileDialog([&chosen](HWND) { return AnsiString(chosen); });
        ::SendMessageA(EntryReading(strip, entry), BM_CLICK, 0, 0);
        application_.ProcessMessages();
        ::SendMessageA(memo_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo_), -1);
        const Lines shown =
            std::string(entry) == "All" ? greeting + CheckLinesOf("All") : CheckLinesOf(entry);
        EXPECT_EQ(folder.Read("saved.log"), joined(shown));
    }
    EXPECT_TRUE(shown_.empty());
}

// A run's start empties the overview and shows the whole log again, its end shows its own
// counts; choosing a storage empties it too. An undo counts its files.
TEST_F(Win32FormTest, ANewRunOrStorageEmptiesTheOverview) {
    TempFolder storage;
    LayOutOverviewStorage(storage);
    PassGate gate;
    const auto form = Open("tool.exe \"" + storage.Path() + "\"");
    const GateOpener opener{gate};
    Show(form->Handle());
    const HWND strip = ::GetDlgItem(form->Handle(), TForm1::OverviewId);
    const HWND tooltips = TooltipsOf(form->Handle());
    ::SendMessageA(::GetDlgItem(panel_, TForm1::CheckButtonId), BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    const Lines afterCheck = LinesOf(memo_);
    ::SetFocus(EntryReading(strip, "1 OK"));
    Key(VK_SPACE);
    ASSERT_EQ(LinesOf(memo_), CheckLinesOf("1 OK"));

    // Recover, held after its first folder, from the entry that has the focus.
    form->SetPassBatching(std::chrono::milliseconds(0), gate.Observer());
    KeyWith(true, 'Z');  // nothing to undo yet
    EXPECT_FALSE(form->PassRunning());
    ::SendMessageA(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Until([&gate] { return gate.Reached() == 1; }));
    EXPECT_EQ(::GetWindow(strip, GW_CHILD), nullptr);
    EXPECT_EQ(::GetFocus(), memo_);
    const Lines during = LinesOf(memo_);
    ASSERT_GT(during.size(), afterCheck.size());
    EXPECT_EQ(Lines(during.begin(), during.begin() + static_cast<long>(afterCheck.size())),
              afterCheck);
    gate.Open();
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(TextsOf(OverviewEntriesOf(strip)),
              (Lines{"All", "2 changed", "1 OK", "2 archive not found", "1 no path in Exec",
                     "1 desktop entry not found", "1 left alone"}));
    EXPECT_EQ(ChecksOf(OverviewEntriesOf(strip)).front(), true);
    EXPECT_EQ(TipOf(tooltips, strip, EntryReading(strip, "2 changed")),
              "Show only the lines of the folders with: changed");
    // An entry shows the lines of the last run alone: the Check's OK line stays hidden.
    ::SendMessageA(EntryReading(strip, "1 OK"), BM_CLICK, 0, 0);
    application_.ProcessMessages();
    EXPECT_EQ(LinesOf(memo_), CheckLinesOf("1 OK"));
    ::SendMessageA(EntryReading(strip, "All"), BM_CLICK, 0, 0);

    // The undo's entries are of files; it takes them up newest first.
    ASSERT_TRUE(::IsWindowEnabled(undo_));
    ::SendMessageA(undo_, BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    EXPECT_EQ(TextsOf(OverviewEntriesOf(strip)), (Lines{"All", "2 restored"}));
    const HWND restored = EntryReading(strip, "2 restored");
    EXPECT_EQ(TipOf(tooltips, strip, restored), "Show only the lines of the files with: restored");
    ::SendMessageA(restored, BM_CLICK, 0, 0);
    EXPECT_EQ(LinesOf(memo_), NativeLogLines({"  restored: \"Echo/Echo.desktop\"",
                                              "  restored: \"Alpha/Alpha.desktop\""}));

    // A storage chosen: the log whole again, with the new root path line, and no overview.
    const Lines beforeChoice = [&] {
        ::SendMessageA(EntryReading(strip, "All"), BM_CLICK, 0, 0);
        const Lines all = LinesOf(memo_);
        ::SendMessageA(restored, BM_CLICK, 0, 0);
        return all;
    }();
    form->SetFolderDialog([&storage](HWND, const AnsiString&) { return storage.Path(); });
    ::SendMessageA(choose_, BM_CLICK, 0, 0);
    EXPECT_EQ(::GetWindow(strip, GW_CHILD), nullptr);
    EXPECT_EQ(LinesOf(memo_),
              beforeChoice + Lines{"Root path is set to \"" + storage.Path() + "\""});
    EXPECT_TRUE(shown_.empty());
}

// --- Whether there is a pass to undo, asked off the window's thread.

// A question whether a storage has a pass to undo that says yes for `yes` alone, each answer
// held until the test releases the storage's, and that tells on which threads it was asked.
class HeldQuestion {
public:
    explicit HeldQuestion(std::string yes) : yes_(std::move(yes)) {}
    HeldQuestion(const HeldQuestion&) = delete;
    HeldQuestion& operator=(const HeldQuestion&) = delete;

    UndoQuestion::Reader Question() {
        return [this](const AnsiString& rootPath) {
            std::unique_lock<std::mutex> lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
            released_.wait(lock, [&] {
                return all_ || std::find(free_.begin(), free_.end(), rootPath) != free_.end();
            });
            return rootPath == yes_;
        };
    }
    void Release(const std::string& rootPath) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(rootPath);
        released_.notify_all();
    }
    void ReleaseAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        all_ = true;
        released_.notify_all();
    }
    std::vector<std::thread::id> Threads() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    std::string yes_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::string> free_;  // guarded by mutex_
    bool all_ = false;               // guarded by mutex_
    std::vector<std::thread::id> threads_;
};

// Lets every answer of `questions` go when it goes, before the window that waits for them goes.
struct QuestionsReleaser {
    std::vector<HeldQuestion*> questions;
    ~QuestionsReleaser() {
        for (HeldQuestion* question : questions) {
            question->ReleaseAll();
        }
    }
};

// The window opens with Undo disabled and enables it once the journal's answer has come; the
// question is asked off the window's thread, and an answer that comes for another storage than
// the one chosen now, or after a run has started, is not taken.
TEST_F(Win32FormTest, UndoIsAskedOffTheWindowsThreadAndOnlyTheLatestAnswerCounts) {
    TempFolder journaled;
    journaled.Write("Alpha/Alpha.desktop", DesktopEntry("runner Alpha/old.7z"));
    journaled.Write("Alpha/new.7z", "");
    TempFolder plain;
    plain.MakeFolder("Bravo");
    {
        const auto form = Open("tool.exe \"" + journaled.Path() + "\"");
        ::SendMessageA(button_, BM_CLICK, 0, 0);
        ASSERT_TRUE(PassEnds(*form));
        ASSERT_TRUE(::IsWindowEnabled(undo_));
    }

    HeldQuestion question(journaled.Path());
    HeldQuestion late(plain.Path());
    // A start over a storage with a journaled pass: disabled until the answer has come.
    const auto form = Open("tool.exe \"" + journaled.Path() + "\"");
    const QuestionsReleaser releaser{{&question, &late}};
    EXPECT_FALSE(::IsWindowEnabled(undo_));
    ASSERT_TRUE(Until([this] { return ::IsWindowEnabled(undo_) != FALSE; }));
    ASSERT_TRUE(Until([&form] { return form->AskingForUndo() == 0; }));

    // An answer for the storage chosen before another one is dropped: questions are answered
    // one at a time, and the one for the storage chosen before is in hand while the newer one
    // waits.
    form->SetUndoQuestion(question.Question());
    std::string answer;
    form->SetFolderDialog([&answer](HWND, const AnsiString&) { return AnsiString(answer); });
    for (const std::string& folder : {journaled.Path(), plain.Path()}) {
        answer = folder;
        ::SendMessageA(choose_, BM_CLICK, 0, 0);
        EXPECT_FALSE(::IsWindowEnabled(undo_));
        ASSERT_TRUE(Until([&question] { return question.Threads().size() == 1; }));
    }
    EXPECT_EQ(form->AskingForUndo(), 2u);
    question.Release(journaled.Path());
    // The newer question is read only once the older answer has been posted or dropped; the
    // window has handled what was posted by the time Until returns.
    ASSERT_TRUE(Until([&question] { return question.Threads().size() == 2; }));
    EXPECT_FALSE(::IsWindowEnabled(undo_));
    question.Release(plain.Path());
    ASSERT_TRUE(Until([&form] { return form->AskingForUndo() == 0; }));
    EXPECT_FALSE(::IsWindowEnabled(undo_));
    const std::vector<std::thread::id> threads = question.Threads();
    ASSERT_EQ(threads.size(), 2u);
    for (const std::thread::id thread : threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }

    // An answer that comes after a run has started is dropped: the run's end tells, here that
    // the plain storage has nothing to undo.
    form->SetUndoQuestion(late.Question());
    ::SendMessageA(choose_, BM_CLICK, 0, 0);
    ::SendMessageA(::GetDlgItem(panel_, TForm1::CheckButtonId), BM_CLICK, 0, 0);
    ASSERT_TRUE(PassEnds(*form));
    late.ReleaseAll();
    ASSERT_TRUE(Until([&form] { return form->AskingForUndo() == 0; }));
    EXPECT_FALSE(::IsWindowEnabled(undo_));
    EXPECT_TRUE(shown_.empty());
}

}  // namespace
}  // namespace tarnwick
