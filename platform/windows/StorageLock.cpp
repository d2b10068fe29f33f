#include "platform/StorageLock.h"

#include <windows.h>

#include "platform/windows/FileHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"

namespace tarnwick {

struct StorageLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// What a holder writes into the lock at most; more is not read.
constexpr DWORD kHolderLimit = 4096;

// The byte that is locked lies far beyond the holder's text: Windows keeps others from reading
// a locked range, and the text is for them to read.
OVERLAPPED LockedByte() {
    OVERLAPPED where{};
    where.OffsetHigh = 0x40000000;
    return where;
}

AnsiString ReadHolder(HANDLE file) {
    char text[kHolderLimit];
    DWORD got = 0;
    OVERLAPPED start{};
    if (!::ReadFile(file, text, sizeof text, &got, &start)) {
        return AnsiString();
    }
    return AnsiString(text, got);
}

}  // namespace

StorageLock::StorageLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

StorageLock::~StorageLock() {
    // The text goes before the lock does, so that no later run reads a holder that has gone.
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(handle_->file, start, nullptr, FILE_BEGIN)) {
        ::SetEndOfFile(handle_->file);
    }
    OVERLAPPED where = LockedByte();
    ::UnlockFileEx(handle_->file, 0, 1, 0, &where);
    ::CloseHandle(handle_->file);
}

std::unique_ptr<StorageLock> StorageLock::TakeIn(const OwnFolder& folder, const AnsiString& name,
                                                 State& state, AnsiString& text) {
    const HANDLE file =
        ::CreateFileW(W((folder.Native().path + name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        text = SystemErrorText(::GetLastError());
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->file = file;
    BY_HANDLE_FILE_INFORMATION info;
    // A second name would let the holder's text be written into a file elsewhere.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nNumberOfLinks != 1) {
        ::CloseHandle(file);
        text = "the lock is not a plain file, and is not used";
        return nullptr;
    }
    OVERLAPPED where = LockedByte();
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            state = State::Busy;
            text = ReadHolder(file);
        } else {
            text = SystemErrorText(error);
        }
        ::CloseHandle(file);
        return nullptr;
    }
    state = State::Held;
    text = ReadHolder(handle->file);
    return std::unique_ptr<StorageLock>(new StorageLock(std::move(handle)));
}

void StorageLock::Describe(const AnsiString& holder) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle_->file, start, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handle_->file)) {
        return;
    }
    const AnsiString text = holder.substr(0, kHolderLimit);
    DWORD written = 0;
    if (::WriteFile(handle_->file, text.data(), static_cast<DWORD>(text.size()), &written,
                    nullptr)) {
        ::FlushFileBuffers(handle_->file);
    }
}

AnsiString HostName() {
    char name[256];
    DWORD size = sizeof name;
    if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &size)) {
        return AnsiString();
    }
    return AnsiString(name, size);
}

unsigned long ProcessId() {
    return ::GetCurrentProcessId();
}

}  // namespace tarnwick
