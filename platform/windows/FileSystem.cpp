#include "platform/FileSystem.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/FileHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

// Attributes of the file or folder that `path` names, reparse points (symbolic links, junctions)
// followed to their target; INVALID_FILE_ATTRIBUTES when there is nothing there, it cannot be
// examined, or it is a device such as "NUL". Asking for no access at all lets this see files that
// other programs hold open, whatever they share.
DWORD TargetAttributes(const AnsiString& path) {
    FileHandle target(::CreateFileW(W(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.valid() || ::GetFileType(target.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(target.get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.dwFileAttributes;
}

}  // namespace

bool FileExists(const AnsiString& path) {
    const DWORD attributes = TargetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit) {
    content.clear();
    FileHandle file(::CreateFileW(W(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A device name such as "NUL" or "CON" opens too, but is no file.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return FileRead::Failed;
    }
    // The size is a claim, judged before anything is allocated for it.
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        if (static_cast<unsigned long long>(size.QuadPart) > limit) {
            return FileRead::TooLarge;
        }
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return FileRead::Failed;
        }
        if (got == 0) {
            return FileRead::Done;
        }
        // A file that grew since its size was taken stops at the limit too.
        if (got > limit - content.size()) {
            content.clear();
            content.shrink_to_fit();
            return FileRead::TooLarge;
        }
        content.append(buffer, got);
    }
}

Status CanListFolder(const AnsiString& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(
        W(IncludeTrailingPathDelimiter(path.empty() ? "." : path) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A file named as a folder gives an error that says little ("Invalid name"); the file
        // itself says more.
        AnsiString named = IncludeTrailingPathDelimiter(path.empty() ? "." : path);
        named.pop_back();
        const DWORD attributes = TargetAttributes(named);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return Failure{SystemMessage(ERROR_DIRECTORY)};
        }
        return Failure{SystemMessage(error)};
    }
    ::FindClose(search);
    return {};
}

Status MakeHiddenFolder(const AnsiString& path) {
    if (!::CreateDirectoryW(W(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        const DWORD error = ::GetLastError();
        return Failure{SystemErrorText(error), FailureKindOf(error)};
    }
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return Failure{SystemErrorText(error), FailureKindOf(error)};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Failure{"something that is not a folder has its name"};
    }
    // Hidden, so that no pass takes it for a game folder.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
        !::SetFileAttributesW(W(path).c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
        const DWORD error = ::GetLastError();
        return Failure{SystemErrorText(error), FailureKindOf(error)};
    }
    return {};
}

bool RemoveFile(const AnsiString& path) {
    return ::DeleteFileW(W(path).c_str()) != 0;
}

AnsiString RealPath(const AnsiString& path) {
    FileHandle target(::CreateFileW(W(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
        return AnsiString();
    }
    return FinalPath(target.get());
}

AnsiString ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return AnsiString();
        }
        // A full buffer means the name was cut short.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') {
                path.erase(0, 4);
            }
            return TextFromWide(path).value_or(AnsiString());
        }
        if (buffer.size() >= 32768) {
            return AnsiString();
        }
        buffer.resize(buffer.size() * 2);
    }
}

AnsiString ResolveDriveRelative(const AnsiString& path) {
    const bool driveRelative =
        path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        (path.size() == 2 || (path[2] != '\\' && path[2] != '/'));
    if (!driveRelative) {
        return path;
    }
    // A path that cannot be resolved stays as it is: it names no folder that can be read.
    const AnsiString full = FullPathText(path);
    return full.empty() ? path : full;
}

}  // namespace tarnwick
