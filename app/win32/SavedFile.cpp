/*
 * Replaces or creates a file as a whole. SaveWholeFile looks at what stands at the path: a folder
 * is refused, an existing file goes through ReplaceFileContent, and otherwise WriteNewFile fills a
 * staged file that is then renamed into place. Failures met on the way end in Fail, which gives
 * them one message format.
 */
#include "app/win32/SavedFile.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/Result.h"
#include "platform/StagedReplacement.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"
#include "text/Exception.h"

namespace tarnwick {

namespace {

[[noreturn]] void Fail(const AnsiString& path, const AnsiString& reason) {
    throw Exception("Unable to write to " + path + ": " + reason);
}

// Writes `content` into the new file `staged`; the reason when it fails.
AnsiString WriteNewFile(const std::wstring& staged, const AnsiString& content) {
    const HANDLE file = ::CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return SystemErrorText(::GetLastError());
    }
    AnsiString problem;
    std::size_t written = 0;
    while (problem.empty() && written < content.size()) {
        // WriteFile takes a 32-bit count, so a call gets at most 1 MiB: 2.5 MiB goes out in calls
        // of 1, 1 and 0.5 MiB when each is written in full.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 20));
        DWORD done = 0;
        if (!::WriteFile(file, content.data() + written, chunk, &done, nullptr)) {
            problem = SystemErrorText(::GetLastError());
        }
        written += done;
    }
    // Flushed before the rename, so that the final name does not appear over content still in the
    // system's cache.
    if (problem.empty() && !::FlushFileBuffers(file)) {
        problem = SystemErrorText(::GetLastError());
    }
    ::CloseHandle(file);
    return problem;
}

}  // namespace

void SaveWholeFile(const AnsiString& path, const AnsiString& content) {
    const std::optional<std::wstring> wide = WideFromText(path);
    if (!wide) {
        Fail(path, "the name cannot be written exactly");
    }
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Fail(path, "it is a folder");
        }
        if (const Status replaced = ReplaceFileContent(path, content); !replaced.ok()) {
            Fail(path, replaced.cause());
        }
        return;
    }
    // Beside the file's place, so that the rename stays on its volume.
    const std::wstring staged = *wide + L"." + std::to_wstring(::GetCurrentProcessId()) + L".new";
    if (AnsiString problem = WriteNewFile(staged, content); !problem.empty()) {
        ::DeleteFileW(staged.c_str());
        Fail(path, problem);
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename fails when a file has taken the name since the
    // check above.
    if (!::MoveFileExW(staged.c_str(), wide->c_str(), MOVEFILE_WRITE_THROUGH)) {
        // Read before DeleteFileW, which may set an error of its own.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(staged.c_str());
        Fail(path, SystemErrorText(error));
    }
}

}  // namespace tarnwick
