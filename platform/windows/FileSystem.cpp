#include "platform/FileSystem.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Path.h"

namespace tarnwick {

namespace {

// Closes a handle on every way out of a scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attributes of the file or folder that `path` names, reparse points (symbolic links, junctions)
// followed to their target; INVALID_FILE_ATTRIBUTES when there is nothing there, it cannot be
// examined, or it is a device such as "NUL". Asking for no access at all lets this see files that
// other programs hold open, whatever they share.
DWORD TargetAttributes(const AnsiString& path) {
    Handle target(::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.valid() || ::GetFileType(target.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(target.get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.dwFileAttributes;
}

// Where the file open as `file` really is, with the file system's own spelling of every name
// and links resolved; empty when the system cannot tell.
AnsiString FinalPath(HANDLE file) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleA(
            file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0) {
            return AnsiString();
        }
        if (length < buffer.size()) {
            AnsiString path(buffer.data(), length);
            // The system gives the long form; the short one is what callers and messages use.
            if (path.starts_with("\\\\?\\UNC\\")) {
                return "\\" + path.substr(7);
            }
            if (path.starts_with("\\\\?\\") && path.size() >= 6 && path[5] == ':') {
                return path.substr(4);
            }
            return path;
        }
        buffer.resize(length);
    }
}

// A name beside `target` for the new content while it is being put in place; the process and a
// counter keep two writers apart.
AnsiString TemporaryName(const AnsiString& target) {
    static std::atomic<unsigned> counter{0};
    return ExtractFilePath(target) + "." + ExtractFileName(target) + ".tarnwick-" +
           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

bool WriteAll(HANDLE file, const AnsiString& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The system's own words for `error`, without the line break it ends them with.
AnsiString SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    AnsiString message = length > 0 ? AnsiString(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// The reason for a failed step of the replacement of `target` as the user is to read it. The
// file's own rights were checked before, so a refused access is its folder's.
AnsiString WriteProblem(DWORD error, const AnsiString& target) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_ACCESS_DENIED: {
            AnsiString folder = ExtractFilePath(target);
            if (!folder.empty()) {
                folder.pop_back();
            }
            return "the folder \"" + ExtractFileName(folder) + "\" is not writable";
        }
        default:
            return SystemMessage(error);
    }
}

// Finds the file that a replacement of `path` writes, with its state in `info`, and checks that
// it may be written; gives the reason where it may not.
AnsiString ResolveTarget(const AnsiString& path, AnsiString& target,
                         BY_HANDLE_FILE_INFORMATION& info) {
    {
        Handle old(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
        if (!old.valid()) {
            return SystemMessage(::GetLastError());
        }
        if (::GetFileType(old.get()) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(old.get(), &info)) {
            return "not a regular file";
        }
        // The link's target is replaced, so that a link stays a link; and the file keeps the
        // spelling of its name when `path` writes it in another letter case.
        target = FinalPath(old.get());
    }
    if (target.empty()) {
        // Without the target's name, writing to `path` would put a file in place of a link.
        if ((::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return "the link's target cannot be found";
        }
        target = path;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "not a regular file";
    }
    // Renaming over a read-only file succeeds on some file systems; the attribute is honoured
    // here so that it always protects the file.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "the file is read-only";
    }
    return AnsiString();
}

}  // namespace

bool FileExists(const AnsiString& path) {
    const DWORD attributes = TargetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ReadWholeFile(const AnsiString& path, AnsiString& content) {
    content.clear();
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A device name such as "NUL" or "CON" opens too, but is no file.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return false;
    }
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return false;
        }
        if (got == 0) {
            return true;
        }
        content.append(buffer, got);
    }
}

FolderFlushes::~FolderFlushes() {
    Flush();
}

// Each rename is written through as it is made, so nothing waits here.
void FolderFlushes::Add(const AnsiString&, const AnsiString&) {}

void FolderFlushes::Flush() {
    pending_.clear();
}

// A complete, flushed hidden file beside the target, to be moved over it.
struct StagedReplacement::State {
    AnsiString target;
    AnsiString temporary;
};

StagedReplacement::StagedReplacement() = default;
StagedReplacement::~StagedReplacement() {
    Discard();
}
StagedReplacement::StagedReplacement(StagedReplacement&&) noexcept = default;
StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
    if (this != &other) {
        Discard();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool StagedReplacement::Staged() const {
    return state_ != nullptr;
}

FileWriteResult StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    AnsiString target;
    BY_HANDLE_FILE_INFORMATION info;
    if (AnsiString problem = ResolveTarget(path, target, info); !problem.empty()) {
        return {problem};
    }

    const AnsiString temporary = TemporaryName(target);
    Handle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.valid()) {
        return {WriteProblem(::GetLastError(), target)};
    }
    const auto fail = [&] {
        const DWORD error = ::GetLastError();
        if (file.valid()) {
            file.Close();
        }
        ::DeleteFileA(temporary.c_str());
        return FileWriteResult{WriteProblem(error, target)};
    };
    // The new content keeps the old file's creation time and attributes; the archive attribute
    // is set, as for any file whose content changed.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    const DWORD attributes = (info.dwFileAttributes & kKept) | FILE_ATTRIBUTE_ARCHIVE;
    if (!WriteAll(file.get(), content) || !::FlushFileBuffers(file.get()) ||
        !::SetFileTime(file.get(), &info.ftCreationTime, nullptr, nullptr) || !file.Close() ||
        !::SetFileAttributesA(temporary.c_str(), attributes)) {
        return fail();
    }
    state_ = std::make_unique<State>(State{target, temporary});
    return {};
}

FileWriteResult StagedReplacement::Commit(FolderFlushes* flushes) {
    const std::unique_ptr<State> state = std::move(state_);
    if (!::MoveFileExA(state->temporary.c_str(), state->target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileA(state->temporary.c_str());
        return {WriteProblem(error, state->target)};
    }
    if (flushes != nullptr) {
        flushes->Add(ExtractFilePath(state->target), AnsiString());
    }
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        ::DeleteFileA(state_->temporary.c_str());
        state_.reset();
    }
}

FileWriteResult ReplaceFileContent(const AnsiString& path, const AnsiString& content) {
    StagedReplacement replacement;
    if (FileWriteResult staged = replacement.Stage(path, content); !staged) {
        return staged;
    }
    return replacement.Commit();
}

AnsiString ReplaceFileProblem(const AnsiString& path) {
    AnsiString target;
    BY_HANDLE_FILE_INFORMATION info;
    return ResolveTarget(path, target, info);
}

AnsiString FolderListingProblem(const AnsiString& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA(
        (IncludeTrailingPathDelimiter(path.empty() ? "." : path) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return SystemMessage(::GetLastError());
    }
    ::FindClose(search);
    return AnsiString();
}

AnsiString ExecutablePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return AnsiString();
        }
        // A full buffer means the name was cut short.
        if (length < buffer.size()) {
            return AnsiString(buffer.data(), length);
        }
        if (buffer.size() >= 32768) {
            return AnsiString();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tarnwick
