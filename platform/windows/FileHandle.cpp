#include "platform/windows/FileHandle.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/WideText.h"

namespace tarnwick {

// Where the file open as `file` really is, with the file system's own spelling of every name
// and links resolved; empty when the system cannot tell.
AnsiString FinalPath(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0) {
            return AnsiString();
        }
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // The system gives the extended form; the usual one is what callers and messages
            // use. Every file is reached through ExactPath again, which normalises nothing, so
            // that a name ending in "." keeps its dot.
            if (path.starts_with(L"\\\\?\\UNC\\")) {
                path.erase(2, 6);  // "\\?\UNC\server" becomes "\\server"
            } else if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') {
                path.erase(0, 4);
            }
            // A name that the tool's text cannot hold has no path here.
            return TextFromWide(path).value_or(AnsiString());
        }
        buffer.resize(length);
    }
}

bool IsBelowFolder(const AnsiString& real, const AnsiString& top, bool itself) {
    if (real.empty() || top.empty()) {
        return false;
    }
    const AnsiString prefix = top.back() == '\\' ? top : top + '\\';
    const auto same = [](const AnsiString& a, const AnsiString& b, std::size_t length) {
        return ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(),
                                static_cast<int>(length), b.data(),
                                static_cast<int>(length)) == CSTR_EQUAL;
    };
    if (itself && (real.size() == top.size() || real.size() + 1 == prefix.size()) &&
        same(real, top, std::min(real.size(), top.size()))) {
        return true;
    }
    return real.size() > prefix.size() && same(real, prefix, prefix.size());
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow),
        static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime)};
}

void ListFolderNames(const AnsiString& folder,
                     const std::function<void(const AnsiString& name, DWORD attributes)>& take) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(W(folder + "*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // A name that the tool's text cannot hold exactly is none of the tool's own.
        const std::optional<AnsiString> name = TextFromWide(found.cFileName);
        if (name && *name != "." && *name != "..") {
            take(*name, found.dwFileAttributes);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace tarnwick
