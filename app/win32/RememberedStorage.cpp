/*
 * Keeps one folder name in a per-user key file and gives it back on request. The constructor
 * settles the file's path; an empty path makes Read return nothing and Write raise. Write works in
 * two steps: it first makes sure that the key's line exists, then sets its value through TIniFile.
 */
#include "app/win32/RememberedStorage.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "app/win32/SavedFile.h"
#include "base/Result.h"
#include "platform/FileSystem.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"
#include "recovery/IniFile.h"
#include "recovery/KeyFileText.h"
#include "text/Exception.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

constexpr const char* kGroup = "storage";
constexpr const char* kKey = "last";

// The user's APPDATA folder as the environment names it; empty when it names none.
AnsiString AppDataFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    // The call returns 0 when the variable is unset, and the size needed, terminator included,
    // when the buffer is too small, so 259 characters is the longest value taken.
    if (length == 0 || length >= MAX_PATH) {
        return AnsiString();
    }
    return TextFromWide(std::wstring_view(buffer, length)).value_or(AnsiString());
}

}  // namespace

RememberedStorage::RememberedStorage() {
    const AnsiString appData = AppDataFolder();
    if (!appData.empty()) {
        file_ = IncludeTrailingPathDelimiter(appData) + "Tarnwick\\tarnwick.ini";
    }
}

AnsiString RememberedStorage::Read() const {
    if (file_.empty()) {
        return AnsiString();
    }
    TIniFile ini(file_);
    return ini.ReadString(kGroup, kKey, "");
}

void RememberedStorage::Write(const AnsiString& folder) const {
    if (file_.empty()) {
        throw Exception("Unable to remember the storage: the system names no APPDATA folder");
    }
    const AnsiString programFolder = ExtractFilePath(file_);
    const std::optional<std::wstring> wideFolder = WideFromText(programFolder);
    // CreateDirectoryW makes the last folder of the path alone, so the APPDATA folder itself must
    // exist.
    if (!wideFolder || (!::CreateDirectoryW(wideFolder->c_str(), nullptr) &&
                        ::GetLastError() != ERROR_ALREADY_EXISTS)) {
        const DWORD error = ::GetLastError();
        throw Exception("Unable to write to " + file_ + ": " + SystemErrorText(error));
    }
    // A file without the key gets it first, after whatever it holds; the value then goes in
    // through the key file access, as into any key file.
    AnsiString content;
    const FileRead read = ReadWholeFile(file_, content, kDesktopEntryLimit);
    if (read == FileRead::TooLarge) {
        throw Exception("Unable to write to " + file_ + ": the file is too large");
    }
    // A missing file may start out empty, but one that exists and was not read must stop here: the
    // save below would replace its lines with the new group alone.
    if (read == FileRead::Failed && FileExists(file_)) {
        throw Exception("Unable to write to " + file_ + ": the file cannot be read");
    }
    if (!KeyFileText(content).Find(kGroup, kKey)) {
        if (!content.empty() && content.back() != '\n') {
            content += "\r\n";
        }
        // A file holding just a=1 with no line end becomes three lines: a=1, [storage] and last=
        // with no value yet.
        content += AnsiString("[") + kGroup + "]\r\n" + kKey + "=\r\n";
        SaveWholeFile(file_, content);
    }
    TIniFile ini(file_);
    ini.WriteString(kGroup, kKey, folder);
    if (const Status written = ini.UpdateFile(); !written.ok()) {
        throw EIniFileException(WriteFailureMessage(file_, written.cause()));
    }
}

}  // namespace tarnwick
