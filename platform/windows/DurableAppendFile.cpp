#include "platform/DurableAppendFile.h"

#include <windows.h>

#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"

namespace tarnwick {

struct DurableAppendFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    LONGLONG size = 0;  // bytes that are on disk
    bool broken = false;
};

DurableAppendFile::DurableAppendFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

DurableAppendFile::~DurableAppendFile() {
    ::CloseHandle(handle_->file);
}

std::unique_ptr<DurableAppendFile> DurableAppendFile::CreateNew(const AnsiString& path,
                                                                bool& exists, AnsiString& reason) {
    exists = false;
    // The names of new files are kept durable by the file system's own log, so no folder needs
    // flushing here.
    const HANDLE file =
        ::CreateFileW(ExactPath(path).value_or(std::wstring()).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        reason = SystemErrorText(error);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->file = file;
    return std::unique_ptr<DurableAppendFile>(new DurableAppendFile(std::move(handle)));
}

Status DurableAppendFile::Append(const AnsiString& bytes) {
    if (handle_->broken) {
        return Failure{"an earlier write to the file failed"};
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    bool written = true;
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD done = 0;
        if (!::WriteFile(handle_->file, data, chunk, &done, nullptr) || done == 0) {
            written = false;
            break;
        }
        data += done;
        left -= done;
    }
    if (written && ::FlushFileBuffers(handle_->file)) {
        handle_->size += static_cast<LONGLONG>(bytes.size());
        return {};
    }
    const DWORD error = ::GetLastError();
    Failure failure{SystemErrorText(error), FailureKindOf(error)};
    // A piece written in part would run into the next one; without it the file ends where the
    // last whole piece ends, and a full disk may have room again for a later piece.
    LARGE_INTEGER end;
    end.QuadPart = handle_->size;
    const bool cut = ::SetFilePointerEx(handle_->file, end, nullptr, FILE_BEGIN) &&
                     ::SetEndOfFile(handle_->file) && ::FlushFileBuffers(handle_->file);
    handle_->broken = !(cut && failure.kind == FailureKind::DiskFull);
    return failure;
}

bool DurableAppendFile::CutBack(std::size_t bytes) {
    if (handle_->broken || static_cast<LONGLONG>(bytes) > handle_->size) {
        return false;
    }
    LARGE_INTEGER end;
    end.QuadPart = handle_->size - static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(handle_->file, end, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handle_->file) || !::FlushFileBuffers(handle_->file)) {
        handle_->broken = true;
        return false;
    }
    handle_->size = end.QuadPart;
    return true;
}

}  // namespace tarnwick
