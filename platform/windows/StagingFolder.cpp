#include "platform/windows/StagingFolder.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace tarnwick {

bool MakeStagingFolder(const AnsiString& staging) {
    if (!::CreateDirectoryW(W(staging).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(W(staging).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // Hidden, also when it came from elsewhere without its attributes: a visible one would not
    // be taken for a game folder either, but a user would wonder about it.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
        ::SetFileAttributesW(W(staging).c_str(), (attributes & kSettable) | FILE_ATTRIBUTE_HIDDEN);
    }
    return true;
}

}  // namespace tarnwick
