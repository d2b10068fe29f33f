#include "app/win32/TForm1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/SavedFile.h"
#include "app/win32/SystemDialogs.h"
#include "app/win32/TApplication.h"
#include "app/win32/TPanel.h"
#include "app/win32/WindowText.h"
#include "platform/windows/WideText.h"
#include "text/Exception.h"

namespace tarnwick {

namespace {

// The stored layout. Positions and sizes are in pixels for a screen of 96 pixels per inch; a
// control's position is relative to its parent's client area. A program that does not declare
// itself aware of the screen's density is scaled by the system on denser screens.
struct FormLayout {
    const char* caption;
    int left, top;  // the window's top-left corner on the screen
    int clientWidth, clientHeight;
    DWORD style, exStyle;  // a fixed dialog frame with the close box only
    const char* fontName;
    int fontHeight;  // characters this many pixels high
};

struct ControlLayout {
    int id;
    int parentId;  // 0 for the window itself
    const char* className;
    const char* text;
    DWORD style, exStyle;
    int left, top, width, height;
};

constexpr FormLayout kForm1 = {
    "Tarnwick",
    192,
    125,
    912,
    465,
    WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE,
    "MS Sans Serif",
    -11,
};

// In tab order. The log keeps Enter (ES_WANTRETURN) and wraps its lines (no ES_AUTOHSCROLL);
// the overview strip, whose entries come after the log, and the panel let dialog navigation
// into them; the strip's window text is its accessible name, which it does not draw; Check
// comes before Recover, though it stands to the right of the panel's other controls. Check and
// Recover are enabled only while a storage is known, Stop only while a pass runs, Undo only while
// the storage has a pass to undo.
const ControlLayout kControls[] = {
    {TForm1::Memo1Id, 0, "EDIT", "Memo1",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
         ES_WANTRETURN,
     WS_EX_CLIENTEDGE, 0, 0, 912, 406},
    {TForm1::OverviewId, 0, nullptr, "Overview of the last run",
     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 406, 912, 24},
    {TForm1::Panel1Id, 0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
     0, 430, 912, 35},
    {TForm1::CheckButtonId, TForm1::Panel1Id, "BUTTON", "Check",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 690, 5, 75, 25},
    {TForm1::Button1Id, TForm1::Panel1Id, "BUTTON", "Recover",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 5, 75, 25},
    {TForm1::ChooseButtonId, TForm1::Panel1Id, "BUTTON", "Choose storage\xE2\x80\xA6",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 85, 5, 110, 25},
    {TForm1::StopButtonId, TForm1::Panel1Id, "BUTTON", "Stop",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 200, 5, 75, 25},
    {TForm1::ProgressBarId, TForm1::Panel1Id, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 280, 7,
     300, 21},
    {TForm1::UndoButtonId, TForm1::Panel1Id, "BUTTON", "Undo last pass",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 585, 5, 100, 25},
};

// The commands of the window's keys, apart from the buttons' own.
constexpr WORD kChooseKey = 201;
constexpr WORD kUndoKey = 202;
constexpr WORD kCloseKey = 203;
constexpr WORD kCheckKey = 204;

constexpr const char* kCheckTip = "Shows what Recover would change, and changes nothing (Ctrl+K)";

// The overview's entries: push-like check boxes in one group, left to right on the strip,
// each as wide as its text and a margin.
constexpr int kEntryLeft = 5;
constexpr int kEntryTop = 2;
constexpr int kEntryHeight = 20;
constexpr int kEntryGap = 5;
constexpr int kEntryMargin = 8;  // on either side of the text
constexpr int kStripWidth = 912;

// The widths of entries whose texts are `textWidths` pixels wide: each its text and margins,
// narrowed alike when they would not fit the strip, whose end then clips their texts.
std::vector<int> EntryWidths(const std::vector<int>& textWidths) {
    std::vector<int> widths;
    int total = kEntryLeft;
    for (const int text : textWidths) {
        widths.push_back(text + 2 * kEntryMargin);
        total += widths.back() + kEntryGap;
    }
    if (total > kStripWidth && !widths.empty()) {
        const int room = kStripWidth - kEntryLeft - kEntryGap * static_cast<int>(widths.size());
        const int wanted = total - kEntryLeft - kEntryGap * static_cast<int>(widths.size());
        for (int& width : widths) {
            width = std::max(1, MulDiv(width, room, wanted));
        }
    }
    return widths;
}

// Ctrl+K checks, Ctrl+O chooses, Ctrl+Z undoes, Ctrl+Q and Ctrl+W close; Alt+F4 and Escape are
// the system's.
const ACCEL kKeys[] = {
    {FVIRTKEY | FCONTROL, 'K', kCheckKey}, {FVIRTKEY | FCONTROL, 'O', kChooseKey},
    {FVIRTKEY | FCONTROL, 'Z', kUndoKey},  {FVIRTKEY | FCONTROL, 'Q', kCloseKey},
    {FVIRTKEY | FCONTROL, 'W', kCloseKey},
};

UINT TrackMenu(HWND owner, HMENU menu, POINT at) {
    return static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                              at.x, at.y, 0, owner, nullptr));
}

// The home folder of the user, where the folder picker starts without a storage.
AnsiString HomeFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return AnsiString();
    }
    return TextFromWide(std::wstring_view(buffer, length)).value_or(AnsiString());
}

// Posted by a running pass when a batch of its lines waits.
constexpr UINT WM_PASSBATCH = WM_APP + 1;
// Posted with the answer whether the storage has a pass to undo: the question's generation,
// and 1 for yes.
constexpr UINT WM_UNDOANSWER = WM_APP + 2;

constexpr const char* kFormClass = "TForm1";

WNDPROC editProc = nullptr;      // the edit control's own window procedure
WNDPROC progressProc = nullptr;  // the progress bar's own window procedure
WNDPROC buttonProc = nullptr;    // the button's own window procedure, for the overview's entries

// Draws `text` centred over the bar `window` in `font`: in the colour of highlighted text over
// the part that the bar has filled, in the colour of window text over the rest.
void DrawBarText(HWND window, const AnsiString& text, HFONT font) {
    RECT bounds;
    ::GetClientRect(window, &bounds);
    const int low = static_cast<int>(::SendMessageA(window, PBM_GETRANGE, TRUE, 0));
    const int high = static_cast<int>(::SendMessageA(window, PBM_GETRANGE, FALSE, 0));
    const int position = static_cast<int>(::SendMessageA(window, PBM_GETPOS, 0, 0));
    RECT filled = bounds;
    filled.right =
        high > low ? bounds.left + MulDiv(bounds.right - bounds.left, position - low, high - low)
                   : bounds.left;
    RECT rest = bounds;
    rest.left = filled.right;
    const std::wstring wide = WideFromText(text).value_or(std::wstring());
    const HDC dc = ::GetDC(window);
    const HGDIOBJ before = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    for (const auto& [part, colour] :
         {std::pair{filled, COLOR_HIGHLIGHTTEXT}, std::pair{rest, COLOR_WINDOWTEXT}}) {
        if (part.right <= part.left) {
            continue;
        }
        const HRGN clip = ::CreateRectRgnIndirect(&part);
        ::SelectClipRgn(dc, clip);
        ::SetTextColor(dc, ::GetSysColor(colour));
        RECT area = bounds;
        ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectClipRgn(dc, nullptr);
        ::DeleteObject(clip);
    }
    if (before != nullptr) {
        ::SelectObject(dc, before);
    }
    ::ReleaseDC(window, dc);
}

}  // namespace

TForm1::TForm1(TApplication& application, std::vector<AnsiString> arguments,
               AnsiString executablePath)
    : application_(application),
      arguments_(std::move(arguments)),
      executablePath_(std::move(executablePath)),
      log_(ReadLayout(*this)),
      form_(log_, [this] { return WindowText(Button1); }),
      folderDialog_(AskForFolder),
      saveFileDialog_(AskForLogFile),
      popupMenu_(TrackMenu),
      // ReadLayout has made the window by now; a window that is gone takes no message.
      probe_([window = handle_](UndoQuestion::Generation generation, bool undoable) {
          ::PostMessageA(window, WM_UNDOANSWER, generation, undoable ? 1 : 0);
      }) {
    accelerators_ =
        ::CreateAcceleratorTableA(const_cast<ACCEL*>(kKeys), static_cast<int>(std::size(kKeys)));
    application_.SetAccelerators(handle_, accelerators_);
    ::DragAcceptFiles(handle_, TRUE);
}

TForm1::~TForm1() {
    // A window that goes during a pass lets the folder in hand end first.
    if (pass_ != nullptr) {
        stopRequested_ = true;
        pass_.reset();
    }
    application_.ForgetAccelerators(accelerators_);
    if (accelerators_ != nullptr) {
        ::DestroyAcceleratorTable(accelerators_);
    }
    if (::IsWindow(handle_)) {
        ::DestroyWindow(handle_);
    }
    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
}

HWND TForm1::ReadLayout(TForm1& form) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = StaticWindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kFormClass;
        // The progress bar and the tooltips are common controls.
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&controls);
        return ::RegisterClassExA(&windowClass) != 0;
    }();
    if (!registered) {
        throw Exception("Unable to create the main window");
    }

    try {
        return BuildWindow(form, instance);
    } catch (...) {
        // A window half built is no window: nothing of it stays behind.
        if (form.handle_ != nullptr) {
            ::DestroyWindow(form.handle_);
        }
        if (form.font_ != nullptr) {
            ::DeleteObject(form.font_);
            form.font_ = nullptr;
        }
        throw;
    }
}

HWND TForm1::BuildWindow(TForm1& form, HINSTANCE instance) {
    RECT frame{0, 0, kForm1.clientWidth, kForm1.clientHeight};
    ::AdjustWindowRectEx(&frame, kForm1.style, FALSE, kForm1.exStyle);
    form.handle_ = ::CreateWindowExA(kForm1.exStyle, kFormClass, kForm1.caption, kForm1.style,
                                     kForm1.left, kForm1.top, frame.right - frame.left,
                                     frame.bottom - frame.top, nullptr, nullptr, instance, &form);
    if (form.handle_ == nullptr) {
        throw Exception("Unable to create the main window");
    }
    form.font_ = ::CreateFontA(kForm1.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kForm1.fontName);
    if (form.application_.LargeIcon() != nullptr) {
        ::SendMessageA(form.handle_, WM_SETICON, ICON_BIG,
                       reinterpret_cast<LPARAM>(form.application_.LargeIcon()));
        ::SendMessageA(form.handle_, WM_SETICON, ICON_SMALL,
                       reinterpret_cast<LPARAM>(form.application_.SmallIcon()));
    }

    for (const ControlLayout& control : kControls) {
        const HWND parent =
            control.parentId == 0 ? form.handle_ : ::GetDlgItem(form.handle_, control.parentId);
        const char* className =
            control.className != nullptr ? control.className : TPanel::ClassName();
        const HWND window = ::CreateWindowExA(
            control.exStyle, className, control.text, control.style, control.left, control.top,
            control.width, control.height, parent,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (window == nullptr) {
            throw Exception("Unable to create the main window");
        }
        ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(form.font_), FALSE);
    }
    form.Memo1 = ::GetDlgItem(form.handle_, Memo1Id);
    form.Panel1 = ::GetDlgItem(form.handle_, Panel1Id);
    form.Button1 = ::GetDlgItem(form.Panel1, Button1Id);
    form.ChooseButton = ::GetDlgItem(form.Panel1, ChooseButtonId);
    form.StopButton = ::GetDlgItem(form.Panel1, StopButtonId);
    form.ProgressBar = ::GetDlgItem(form.Panel1, ProgressBarId);
    form.UndoButton = ::GetDlgItem(form.Panel1, UndoButtonId);
    form.CheckButton = ::GetDlgItem(form.Panel1, CheckButtonId);
    form.Overview = ::GetDlgItem(form.handle_, OverviewId);

    // The log keeps Enter to itself, but lets Tab and Escape go to dialog navigation.
    editProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(form.Memo1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoProc)));
    // The tooltip of Check, which says what it does; its caption is its accessible name.
    form.tooltips_ = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                                       0, 0, form.handle_, nullptr, instance, nullptr);
    if (form.tooltips_ != nullptr) {
        TTTOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = form.Panel1;
        tool.uId = reinterpret_cast<UINT_PTR>(form.CheckButton);
        tool.lpszText = const_cast<char*>(kCheckTip);
        ::SendMessageA(form.tooltips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The bar draws its text over itself, in the window's font.
    ::SetWindowLongPtrA(form.ProgressBar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form.font_));
    progressProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(form.ProgressBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BarProc)));
    form.focused_ = form.Memo1;
    // The focus rectangle shows from the start, whatever the last input was.
    ::SendMessageA(form.handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    return form.Memo1;
}

void TForm1::AfterConstruction() {
    application_.HandleEvent([this] { FormCreate(); });
}

void TForm1::FormCreate() {
    StorageFallback fallback;
    fallback.remembered = remembered_.Read();
    fallback.skipInstalledProgramFolder = true;
    bar_.Reset();
    ShowBar();
    form_.FormCreate(arguments_, executablePath_, fallback);
    ::EnableWindow(Button1, form_.HasStorage() ? TRUE : FALSE);
    ::EnableWindow(CheckButton, form_.HasStorage() ? TRUE : FALSE);
    UpdateUndoButton();
}

void TForm1::ShowBar() {
    const LONG_PTR style = ::GetWindowLongPtrA(ProgressBar, GWL_STYLE);
    if (bar_.Busy()) {
        ::SetWindowLongPtrA(ProgressBar, GWL_STYLE, style | PBS_MARQUEE);
        ::SendMessageA(ProgressBar, PBM_SETMARQUEE, TRUE, 30);
        ::SetWindowTextA(ProgressBar, "");
        return;
    }
    if ((style & PBS_MARQUEE) != 0) {
        ::SendMessageA(ProgressBar, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrA(ProgressBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    }
    ::SendMessageA(ProgressBar, PBM_SETRANGE32, 0, std::max(bar_.Total(), 1));
    ::SendMessageA(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(bar_.Done()), 0);
    ::SetWindowTextA(ProgressBar, bar_.Text().c_str());
}

void TForm1::UpdateUndoButton() {
    // Until the answer comes there is nothing known to undo.
    undoable_ = false;
    ::EnableWindow(UndoButton, FALSE);
    if (form_.HasStorage()) {
        probe_.Ask(form_.RootPath());
    } else {
        probe_.Outdate();
    }
}

void TForm1::UndoAnswered(UndoQuestion::Generation generation, bool undoable) {
    // An answer for an earlier storage is none for this one, and a run that has started since
    // tells at its end.
    if (!probe_.IsLatest(generation) || pass_ != nullptr) {
        return;
    }
    undoable_ = undoable;
    ::EnableWindow(UndoButton, undoable_ ? TRUE : FALSE);
}

void TForm1::Button1Click() {
    // A click or key that reaches the button during a pass, or without a storage, starts
    // nothing, then or later.
    if (pass_ != nullptr || !form_.HasStorage()) {
        return;
    }
    StartRun(false, false, Button1);
}

void TForm1::CheckClick() {
    // As for Recover: nothing during a run, then or later, nor without a storage.
    if (pass_ != nullptr || !form_.HasStorage()) {
        return;
    }
    StartRun(false, true, CheckButton);
}

void TForm1::ChooseStorageClick() {
    if (pass_ != nullptr) {
        return;
    }
    application_.HandleEvent([this] {
        const AnsiString start = form_.HasStorage() ? form_.RootPath() : HomeFolder();
        const AnsiString folder = folderDialog_(handle_, start);
        if (!folder.empty()) {
            ChooseStorage(folder);
        }
    });
}

void TForm1::ChooseStorage(const AnsiString& folder) {
    application_.HandleEvent([this, &folder] {
        form_.ChooseStorage(folder);
        bar_.Reset();
        ShowBar();
        // The last run's overview was of another storage.
        EmptyOverview();
        ::EnableWindow(Button1, TRUE);
        ::EnableWindow(CheckButton, TRUE);
        // The next key is meant for Recover.
        ::SetFocus(Button1);
        UpdateUndoButton();
        // The storage is taken even when it cannot be remembered; the display says why not.
        remembered_.Write(form_.RootPath());
    });
}

void TForm1::DropFiles(HDROP drop) {
    // One item, a folder, and no run going on; anything else is let go as it came.
    std::optional<AnsiString> folder;
    if (pass_ == nullptr && ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(::DragQueryFileW(drop, 0, name.data(), length + 1));
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (!name.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            folder = TextFromWide(name);
        }
    }
    ::DragFinish(drop);
    if (folder) {
        ChooseStorage(*folder);
    }
}

void TForm1::ShowLogMenu(POINT at) {
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: at the log's top left corner.
        at = POINT{8, 8};
        ::ClientToScreen(Memo1, &at);
    }
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    ::SendMessageA(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                   reinterpret_cast<LPARAM>(&selectionEnd));
    const HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    ::AppendMenuA(menu, MF_STRING | (selectionStart == selectionEnd ? MF_GRAYED : 0), CopyCommand,
                  "Copy");
    ::AppendMenuA(menu, MF_STRING, SelectAllCommand, "Select All");
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // With a filter on, the file gets what the log shows.
    ::AppendMenuA(menu, MF_STRING, SaveLogCommand,
                  log_.ShownKind() ? "Save shown lines as\xE2\x80\xA6" : "Save log as\xE2\x80\xA6");
    const UINT command = popupMenu_(handle_, menu, at);
    ::DestroyMenu(menu);
    switch (command) {
        case CopyCommand:
            ::SendMessageA(Memo1, WM_COPY, 0, 0);
            break;
        case SelectAllCommand:
            ::SendMessageA(Memo1, EM_SETSEL, 0, -1);
            break;
        case SaveLogCommand:
            application_.HandleEvent([this] { SaveLogAs(); });
            break;
        default:
            break;
    }
}

void TForm1::SaveLogAs() {
    const AnsiString path = saveFileDialog_(handle_);
    if (path.empty()) {
        return;
    }
    AnsiString text = log_.ShownText();
    if (!text.empty()) {
        text += "\r\n";
    }
    SaveWholeFile(path, text);
}

void TForm1::UndoClick() {
    // As for Recover: nothing during a run, then or later, nor with no pass to undo.
    if (pass_ != nullptr || !undoable_) {
        return;
    }
    StartRun(true, false, UndoButton);
}

void TForm1::StartRun(bool undo, bool check, HWND starter) {
    application_.HandleEvent([this, undo, check, starter] {
        stopRequested_ = false;
        // The overview is of the last run, and this one's end tells whether there is a pass to
        // undo, whatever a question asked before says.
        EmptyOverview();
        runFirstLine_ = log_.LineCount();
        probe_.Outdate();
        const PassSettings settings = check ? form_.CheckPassSettings(&stopRequested_)
                                            : form_.RecoverPassSettings(&stopRequested_);
        pass_ = std::make_unique<PassThread>(settings, undo, handle_, WM_PASSBATCH, batchInterval_,
                                             folderObserver_);
        undoRunning_ = undo;
        starter_ = starter;
        bar_.Start(undo);
        ShowBar();
        SetPassControls(true);
    });
}

void TForm1::StopClick() {
    if (pass_ != nullptr) {
        stopRequested_ = true;
        if (::GetFocus() == StopButton) {
            ::SetFocus(Memo1);
        }
        ::EnableWindow(StopButton, FALSE);
    }
}

void TForm1::ShowPassBatch() {
    if (pass_ == nullptr) {
        return;
    }
    PassThread::Batch batch = pass_->Take();
    application_.HandleEvent([this, &batch] {
        const MemoLog::Batch shown(log_);
        batch.AddTo(log_);
    });
    bar_.Show(batch);
    if (batch.finished) {
        bar_.End(batch.failure != nullptr);
    }
    ShowBar();
    if (!batch.finished) {
        return;
    }
    pass_->Join();
    pass_.reset();
    undoRunning_ = false;
    // A pass that changed files has one to undo now, and an undo may leave one further back.
    undoable_ = batch.undoable;
    // The counts of the last batch are those of the whole run.
    ShowOverview(batch);
    SetPassControls(false);
    if (batch.failure) {
        application_.ShowException(batch.failure);
    }
    if (closeAfterPass_) {
        closeAfterPass_ = false;
        ::DestroyWindow(handle_);
    }
}

void TForm1::SetPassControls(bool running) {
    if (running) {
        // The focus leaves the buttons that go grey for the log, where keys meant for it do
        // nothing; Stop is no place for a Space meant for Recover.
        // At the end it goes to the button that started the run, where the next key is meant
        // to go.
        const HWND focus = ::GetFocus();
        focusBack_ = nullptr;
        if (focus == Button1 || focus == ChooseButton || focus == UndoButton ||
            focus == CheckButton) {
            focusBack_ = starter_;
            ::SetFocus(Memo1);
        }
    }
    ::EnableWindow(Button1, !running && form_.HasStorage() ? TRUE : FALSE);
    ::EnableWindow(CheckButton, !running && form_.HasStorage() ? TRUE : FALSE);
    ::EnableWindow(ChooseButton, running ? FALSE : TRUE);
    // An undo cannot be stopped: it puts back all of a pass or says what it left.
    ::EnableWindow(StopButton, running && !undoRunning_ ? TRUE : FALSE);
    ::EnableWindow(UndoButton, !running && undoable_ ? TRUE : FALSE);
    if (!running && focusBack_ != nullptr) {
        if (::IsWindowEnabled(focusBack_) && ::GetFocus() == Memo1) {
            ::SetFocus(focusBack_);
        }
        focusBack_ = nullptr;
    }
}

void TForm1::ShowOverview(const LogBatch& last) {
    EmptyOverview();
    struct Entry {
        std::string text;
        std::string tip;
        std::optional<OverviewKind> kind;
    };
    std::vector<Entry> entries{{kOverviewAll, kOverviewAllTip, std::nullopt}};
    for (const OverviewEntry& entry : OverviewEntries(last.overview, last.dryRun)) {
        entries.push_back({entry.text, entry.tip, entry.kind});
    }
    // Each entry is as wide as its text in the window's font.
    std::vector<int> textWidths;
    const HDC dc = ::GetDC(Overview);
    const HGDIOBJ before = dc != nullptr && font_ != nullptr ? ::SelectObject(dc, font_) : nullptr;
    for (const Entry& entry : entries) {
        SIZE size{};
        if (dc == nullptr || !::GetTextExtentPoint32A(dc, entry.text.c_str(),
                                                      static_cast<int>(entry.text.size()), &size)) {
            size.cx = 6 * static_cast<LONG>(entry.text.size());
        }
        textWidths.push_back(static_cast<int>(size.cx));
    }
    if (before != nullptr) {
        ::SelectObject(dc, before);
    }
    if (dc != nullptr) {
        ::ReleaseDC(Overview, dc);
    }
    const std::vector<int> widths = EntryWidths(textWidths);

    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    int left = kEntryLeft;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Push-like check boxes that only ChooseOverviewEntry checks: a radio button would be
        // chosen by the focus alone on Windows, so that Tab on its way to the buttons would
        // change the filter. One group, so that the arrow keys move between the entries.
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX | BS_PUSHLIKE |
                            (i == 0 ? WS_GROUP : 0);
        const HWND window = ::CreateWindowExA(
            0, "BUTTON", entries[i].text.c_str(), style, left, kEntryTop, widths[i], kEntryHeight,
            Overview, reinterpret_cast<HMENU>(static_cast<INT_PTR>(OverviewEntryId + i)), instance,
            nullptr);
        if (window == nullptr) {
            break;
        }
        left += widths[i] + kEntryGap;
        ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // Enter chooses the entry, as Space does, rather than pressing Recover.
        buttonProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EntryProc)));
        if (tooltips_ != nullptr) {
            TTTOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = Overview;
            tool.uId = reinterpret_cast<UINT_PTR>(window);
            tool.lpszText = entries[i].tip.data();
            ::SendMessageA(tooltips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
        overview_.push_back({window, entries[i].kind});
    }
    if (!overview_.empty()) {
        ::SendMessageA(overview_.front().window, BM_SETCHECK, BST_CHECKED, 0);
    }
}

void TForm1::EmptyOverview() {
    log_.ShowAll();
    if (overview_.empty()) {
        return;
    }
    // The focus on an entry that goes moves to the log, rather than to nowhere.
    const HWND focus = ::GetFocus();
    for (const OverviewButton& entry : overview_) {
        if (focus == entry.window) {
            ::SetFocus(Memo1);
        }
        if (focused_ == entry.window) {
            focused_ = Memo1;
        }
        if (tooltips_ != nullptr) {
            TTTOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.hwnd = Overview;
            tool.uId = reinterpret_cast<UINT_PTR>(entry.window);
            ::SendMessageA(tooltips_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
        ::DestroyWindow(entry.window);
    }
    overview_.clear();
}

void TForm1::ChooseOverviewEntry(std::size_t index) {
    if (index >= overview_.size()) {
        return;
    }
    for (std::size_t i = 0; i < overview_.size(); ++i) {
        ::SendMessageA(overview_[i].window, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED,
                       0);
    }
    const std::optional<OverviewKind> kind = overview_[index].kind;
    if (kind) {
        // The overview counts the last run: lines of the same kind from runs before it stay
        // hidden.
        log_.ShowOnly(*kind, runFirstLine_);
    } else {
        log_.ShowAll();
    }
}

LRESULT CALLBACK TForm1::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* form = static_cast<TForm1*>(create->lpCreateParams);
        form->handle_ = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form == nullptr) {
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    return form->WindowProc(message, wParam, lParam);
}

LRESULT TForm1::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = handle_;
    switch (message) {
        case DM_GETDEFID:
            // Enter presses Recover wherever the focused control passes Enter on.
            return MAKELRESULT(Button1Id, DC_HASDEFID);
        case WM_COMMAND:
            if (LOWORD(wParam) == Button1Id && HIWORD(wParam) == BN_CLICKED) {
                Button1Click();
            } else if (LOWORD(wParam) == ChooseButtonId && HIWORD(wParam) == BN_CLICKED) {
                ChooseStorageClick();
            } else if ((LOWORD(wParam) == CheckButtonId && HIWORD(wParam) == BN_CLICKED) ||
                       LOWORD(wParam) == kCheckKey) {
                CheckClick();
            } else if (LOWORD(wParam) == kChooseKey) {
                ChooseStorageClick();
            } else if (LOWORD(wParam) == kUndoKey) {
                UndoClick();
            } else if (LOWORD(wParam) == kCloseKey) {
                ::PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (LOWORD(wParam) == StopButtonId && HIWORD(wParam) == BN_CLICKED) {
                StopClick();
            } else if (LOWORD(wParam) == UndoButtonId && HIWORD(wParam) == BN_CLICKED) {
                UndoClick();
            } else if (LOWORD(wParam) >= OverviewEntryId && HIWORD(wParam) == BN_CLICKED) {
                ChooseOverviewEntry(static_cast<std::size_t>(LOWORD(wParam) - OverviewEntryId));
            } else if (LOWORD(wParam) == IDCANCEL) {
                // Escape, through dialog navigation: it stops a running pass and does nothing
                // otherwise.
                StopClick();
            }
            return 0;
        case WM_PASSBATCH:
            ShowPassBatch();
            return 0;
        case WM_UNDOANSWER:
            UndoAnswered(wParam, lParam != 0);
            return 0;
        case WM_DROPFILES:
            DropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CLOSE:
            // During a pass the window stops it and closes when it has ended.
            if (pass_ != nullptr) {
                // An undo cannot be stopped halfway: it puts back all of a pass or says what it
                // left, and the log says that the window waits for it.
                if (undoRunning_ && !closeAfterPass_) {
                    application_.HandleEvent([this] { log_.Add(UndoBeforeCloseLine); });
                }
                closeAfterPass_ = true;
                StopClick();
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            // A read-only edit control asks for the colours of static text.
            if (reinterpret_cast<HWND>(lParam) == Memo1) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
                ::SetBkColor(dc, ::GetSysColor(COLOR_INFOBK));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_INFOBK));
            }
            break;
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        case WM_ACTIVATE:
            // The focus stays with the control that had it when the window was last active.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = ::GetFocus();
                if (focus != nullptr && ::IsChild(handle_, focus)) {
                    focused_ = focus;
                }
            } else if (focused_ != nullptr) {
                ::SetFocus(focused_);
            }
            return 0;
        case WM_SETFOCUS:
            if (focused_ != nullptr) {
                ::SetFocus(focused_);
            }
            return 0;
        case WM_CHANGEUISTATE:
        case WM_UPDATEUISTATE:
            // The system hides the focus rectangle until a key is pressed when the window was
            // reached with the mouse; this window always shows it, so that the focus on the
            // default button is seen.
            if (LOWORD(wParam) == UIS_SET || LOWORD(wParam) == UIS_INITIALIZE) {
                const WORD flags = HIWORD(wParam) & ~UISF_HIDEFOCUS;
                wParam = LOWORD(wParam) == UIS_INITIALIZE ? MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS)
                                                          : MAKEWPARAM(UIS_SET, flags);
                if (LOWORD(wParam) == UIS_SET && flags == 0) {
                    return 0;
                }
            }
            break;
        case WM_DESTROY:
            application_.FormDestroyed(handle_);
            return 0;
        case WM_NCDESTROY:
            ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            handle_ = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = ::CallWindowProcA(progressProc, window, message, wParam, lParam);
    if (message == WM_PAINT || message == WM_PRINTCLIENT) {
        const AnsiString text = WindowText(window);
        if (!text.empty()) {
            DrawBarText(window, text,
                        reinterpret_cast<HFONT>(::GetWindowLongPtrA(window, GWLP_USERDATA)));
        }
    } else if (message == WM_SETTEXT) {
        ::InvalidateRect(window, nullptr, TRUE);
    }
    return result;
}

LRESULT CALLBACK TForm1::EntryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) {
        LRESULT code = ::CallWindowProcA(buttonProc, window, message, wParam, lParam);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
            key->wParam == VK_RETURN) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        ::SendMessageA(window, BM_CLICK, 0, 0);
        return 0;
    }
    if (message == WM_CHAR && wParam == VK_RETURN) {
        return 0;
    }
    return ::CallWindowProcA(buttonProc, window, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        // The window's own menu in place of the edit control's, whose entries would edit.
        auto* form =
            reinterpret_cast<TForm1*>(::GetWindowLongPtrA(::GetParent(window), GWLP_USERDATA));
        if (form != nullptr) {
            form->ShowLogMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
    }
    if (message == WM_GETDLGCODE) {
        LRESULT code = ::CallWindowProcA(editProc, window, message, wParam, lParam);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR)) {
            if (key->wParam == VK_RETURN) {
                code |= DLGC_WANTALLKEYS;
            } else if (key->wParam == VK_TAB || key->wParam == VK_ESCAPE) {
                code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
            }
        } else {
            code &= ~DLGC_WANTTAB;
        }
        return code;
    }
    return ::CallWindowProcA(editProc, window, message, wParam, lParam);
}

}  // namespace tarnwick
