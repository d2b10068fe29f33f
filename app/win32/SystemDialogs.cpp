/*
 * Shows the shell's folder and save dialogs and turns the choice into the tool's text. Each
 * function creates its dialog, sets it up and leaves showing it and reading the result to
 * PickedPath, while ComPointer releases the interfaces on the way out. COM must be initialised on
 * the calling thread, as TApplication does; where the dialog cannot be created, the answer is
 * empty, as for a cancel.
 */
#include "app/win32/SystemDialogs.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "platform/windows/WideText.h"
#include "text/Exception.h"

namespace tarnwick {

namespace {

// Releases a COM interface when it goes.
template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    // A copy would release the same reference a second time.
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;

    // For a call that fills an empty pointer: a reference already held would be overwritten
    // without being released.
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// The file-system path of what the dialog's user picked; empty when they cancelled.
AnsiString PickedPath(IFileDialog* dialog, HWND owner) {
    // A cancel comes back as a failure code too, so it is not told apart from a failure to show
    // the dialog.
    if (FAILED(dialog->Show(owner))) {
        return AnsiString();
    }
    ComPointer<IShellItem> item;
    if (FAILED(dialog->GetResult(item.Out()))) {
        return AnsiString();
    }
    PWSTR name = nullptr;
    // SIGDN_FILESYSPATH fails for an item that has no path in the file system.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) {
        return AnsiString();
    }
    const std::wstring wide(name);
    ::CoTaskMemFree(name);
    const std::optional<AnsiString> text = TextFromWide(wide);
    if (!text) {
        throw Exception("The name \"" + EscapedText(wide) + "\" cannot be held exactly");
    }
    return *text;
}

}  // namespace

AnsiString AskForFolder(HWND owner, const AnsiString& start) {
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(dialog.Out())))) {
        return AnsiString();
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // SetOptions replaces the whole set, so the flags are added to those the dialog starts with.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(L"Choose storage");
    if (const std::optional<std::wstring> folder = WideFromText(start); folder && !start.empty()) {
        ComPointer<IShellItem> item;
        if (SUCCEEDED(::SHCreateItemFromParsingName(folder->c_str(), nullptr,
                                                    IID_PPV_ARGS(item.Out())))) {
            dialog->SetFolder(item.operator->());
        }
    }
    return PickedPath(dialog.operator->(), owner);
}

AnsiString AskForLogFile(HWND owner) {
    ComPointer<IFileSaveDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(dialog.Out())))) {
        return AnsiString();
    }
    const COMDLG_FILTERSPEC types[] = {{L"Log files", L"*.log;*.txt"}, {L"All files", L"*.*"}};
    dialog->SetFileTypes(2, types);
    dialog->SetDefaultExtension(L"log");
    dialog->SetFileName(L"tarnwick.log");
    dialog->SetTitle(L"Save log as");
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The overwrite question belongs here: SaveWholeFile replaces an existing file without asking.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT);
    return PickedPath(dialog.operator->(), owner);
}

}  // namespace tarnwick
