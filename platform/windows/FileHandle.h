#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "base/AnsiString.h"
#include "platform/StorageRoot.h"

namespace tarnwick {

// Closes a handle on every way out of a scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now, so that a failure to close counts as a failed write.
    bool Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

// The sharing of every file opened here: other programs may go on reading, writing, renaming
// and deleting it meanwhile.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct StorageRoot::Handle {
    AnsiString top;   // the storage as given
    AnsiString real;  // the storage's final path, links and junctions resolved
};

struct FileReader::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
};

struct OwnFolder::Handle {
    AnsiString path;  // ends in "\\"; empty while closed
};

// Where the file open as `file` really is, with the file system's own spelling of every name
// and links resolved; empty when the system cannot tell.
AnsiString FinalPath(HANDLE file);

// Whether the resolved path `real` lies below the resolved folder `top` (or is it, with
// `itself`), letters compared without their case as Windows does.
bool IsBelowFolder(const AnsiString& real, const AnsiString& top, bool itself = false);

// Gives `take` the name and attributes of everything in the folder `folder` (which ends in "\\")
// but "." and "..", in no order; a name that the tool's text cannot hold exactly is left out.
void ListFolderNames(const AnsiString& folder,
                     const std::function<void(const AnsiString& name, DWORD attributes)>& take);

// The identity of the file that `info` describes.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace tarnwick
