#include "platform/FileSystem.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/SystemError.h"
#include "text/Path.h"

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
            // Erasing in place keeps the result one string: building it from pieces makes
            // GCC's optimiser warn of overlapping copies that cannot happen.
            if (path.starts_with("\\\\?\\UNC\\")) {
                path.erase(2, 6);  // "\\?\UNC\server" becomes "\\server"
            } else if (path.starts_with("\\\\?\\") && path.size() >= 6 && path[5] == ':') {
                path.erase(0, 4);
            }
            return path;
        }
        buffer.resize(length);
    }
}

// The hidden folder beside a file in which its new content is written before it takes the
// file's place. A process killed in between leaves the content in there, where no pass looks: a
// hidden folder is no game folder, and a folder is never taken for an archive.
constexpr const char kStagingFolder[] = ".tarnwick-replace";

// Makes the staging folder at `staging`, or finds it made, and sees that it is hidden; false,
// with the system's error set, when it cannot be made or something that is not a plain folder
// has its name.
bool MakeStagingFolder(const AnsiString& staging) {
    if (!::CreateDirectoryA(staging.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesA(staging.c_str());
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
        ::SetFileAttributesA(staging.c_str(), (attributes & kSettable) | FILE_ATTRIBUTE_HIDDEN);
    }
    return true;
}

// A name in the staging folder that no other writer uses: the process and a counter.
AnsiString TemporaryName(const AnsiString& staging) {
    static std::atomic<unsigned> counter{0};
    return staging + "\\" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

// Creates the file `temporary` in the staging folder for the new content. Another writer that
// has just finished may remove the staging folder in between, so a vanished folder is made once
// more.
HANDLE CreateReplacement(const AnsiString& staging, const AnsiString& temporary) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!MakeStagingFolder(staging)) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_PATH_NOT_FOUND) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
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

// The reason for `error` as the user is to read it. The causes met most are worded as on other
// systems, so that a message reads the same everywhere and in no other language than the rest
// of the text; the rest in the system's own words, English where it has them.
AnsiString SystemMessage(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return "No such file or directory";
        case ERROR_DIRECTORY:
            return "Not a directory";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return "File exists";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "the file is in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        default:
            break;
    }
    char* text = nullptr;
    const auto format = [&](DWORD language) {
        return ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, language, reinterpret_cast<char*>(&text), 0,
                                nullptr);
    };
    DWORD length = format(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (length == 0) {
        length = format(0);
    }
    AnsiString message = length > 0 ? AnsiString(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // The system ends its sentences with a full stop and a line break; the caller adds its own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// The reason for a failed step of the replacement of `target` as the user is to read it. The
// file's own rights were checked before, so a refused access is its folder's.
AnsiString WriteProblem(DWORD error, const AnsiString& target) {
    if (error != ERROR_ACCESS_DENIED) {
        return SystemMessage(error);
    }
    AnsiString folder = ExtractFilePath(target);
    if (!folder.empty()) {
        folder.pop_back();
    }
    return "the folder \"" + ExtractFileName(folder) + "\" is not writable";
}

// The reason why the new content could not take the place of `target`. The folder took the
// staging folder, so a refused access is most often the file's: another program holds it open
// without letting it be replaced, or its own rights forbid replacing it.
AnsiString MoveProblem(DWORD error, const AnsiString& target) {
    if (error != ERROR_ACCESS_DENIED) {
        return WriteProblem(error, target);
    }
    Handle file(
        ::CreateFileA(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid()) {
        return WriteProblem(error, target);
    }
    // Held open: "in use"; refused by the file's rights: "Permission denied".
    return SystemMessage(::GetLastError());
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

FileRead ReadWholeFile(const AnsiString& path, AnsiString& content, std::size_t limit) {
    content.clear();
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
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

FolderFlushes::~FolderFlushes() {
    Flush();
}

// Each rename is written through as it is made, so nothing waits here.
void FolderFlushes::Add(const AnsiString&, const AnsiString&) {}

void FolderFlushes::Flush() {
    pending_.clear();
}

// A complete, flushed file in the hidden staging folder beside the target, to be moved over it.
struct StagedReplacement::State {
    AnsiString target;
    AnsiString temporary;
    AnsiString staging;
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

bool StagedReplacement::TargetHolds(const AnsiString& content) const {
    AnsiString now;
    return state_ != nullptr &&
           ReadWholeFile(state_->target, now, content.size()) == FileRead::Done && now == content;
}

FileWriteResult StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    AnsiString target;
    BY_HANDLE_FILE_INFORMATION info;
    if (AnsiString problem = ResolveTarget(path, target, info); !problem.empty()) {
        return {problem};
    }

    const AnsiString staging = ExtractFilePath(target) + kStagingFolder;
    const AnsiString temporary = TemporaryName(staging);
    Handle file(CreateReplacement(staging, temporary));
    const bool created = file.valid();
    // The staging folder goes once it is empty; one that a killed process left content in, or
    // that another writer is using, stays, hidden.
    const auto fail = [&](bool moving) {
        const DWORD error = ::GetLastError();
        // Asked before the staging folder goes, while the error is the step's.
        const AnsiString problem =
            moving ? MoveProblem(error, target) : WriteProblem(error, target);
        if (file.valid()) {
            file.Close();
        }
        if (created) {
            ::DeleteFileA(temporary.c_str());
        }
        ::RemoveDirectoryA(staging.c_str());
        return FileWriteResult{problem};
    };
    if (!file.valid()) {
        return fail(false);
    }
    // The new content keeps the old file's creation time and attributes; the archive attribute
    // is set, as for any file whose content changed.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    const DWORD attributes = (info.dwFileAttributes & kKept) | FILE_ATTRIBUTE_ARCHIVE;
    if (!WriteAll(file.get(), content) || !::FlushFileBuffers(file.get()) ||
        !::SetFileTime(file.get(), &info.ftCreationTime, nullptr, nullptr) || !file.Close() ||
        !::SetFileAttributesA(temporary.c_str(), attributes)) {
        return fail(false);
    }
    state_ = std::make_unique<State>(State{target, temporary, staging});
    return {};
}

FileWriteResult StagedReplacement::Commit(FolderFlushes* flushes) {
    const std::unique_ptr<State> state = std::move(state_);
    if (!::MoveFileExA(state->temporary.c_str(), state->target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Asked before the staged file goes, while the error is the move's.
        const AnsiString problem = MoveProblem(::GetLastError(), state->target);
        ::DeleteFileA(state->temporary.c_str());
        ::RemoveDirectoryA(state->staging.c_str());
        return {problem};
    }
    // The move is written through; only the emptied staging folder is left to go.
    ::RemoveDirectoryA(state->staging.c_str());
    if (flushes != nullptr) {
        flushes->Add(ExtractFilePath(state->target), AnsiString());
    }
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        ::DeleteFileA(state_->temporary.c_str());
        ::RemoveDirectoryA(state_->staging.c_str());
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
    if (AnsiString problem = ResolveTarget(path, target, info); !problem.empty()) {
        return problem;
    }
    // Replacing the file deletes it: a program that holds it open without allowing that, or
    // rights that forbid it, would stop the rename.
    Handle file(
        ::CreateFileA(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.valid() ? AnsiString() : SystemMessage(::GetLastError());
}

AnsiString FolderListingProblem(const AnsiString& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA(
        (IncludeTrailingPathDelimiter(path.empty() ? "." : path) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A file named as a folder gives an error that says little ("Invalid name"); the file
        // itself says more.
        AnsiString named = IncludeTrailingPathDelimiter(path.empty() ? "." : path);
        named.pop_back();
        const DWORD attributes = TargetAttributes(named);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return SystemMessage(ERROR_DIRECTORY);
        }
        return SystemMessage(error);
    }
    ::FindClose(search);
    return AnsiString();
}

bool MakeHiddenFolder(const AnsiString& path, AnsiString& reason) {
    if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = "something that is not a folder has its name";
        return false;
    }
    // Hidden, so that no pass takes it for a game folder.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
        !::SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    return true;
}

bool RemoveFile(const AnsiString& path) {
    return ::DeleteFileA(path.c_str()) != 0;
}

AnsiString RealPath(const AnsiString& path) {
    Handle target(::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
        return AnsiString();
    }
    return FinalPath(target.get());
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
