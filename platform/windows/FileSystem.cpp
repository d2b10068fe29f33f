#include "platform/FileSystem.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StagedName.h"
#include "platform/windows/FileHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"
#include "text/Path.h"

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
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow,
                        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh)
                                                   << 32) |
                                                  info.nFileSizeLow),
                        static_cast<std::int64_t>(
                            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                             << 32) |
                            info.ftLastWriteTime.dwLowDateTime)};
}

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

// The path that reaches exactly the file `path` names (see ExactPath); the empty path, which
// names nothing, where its text cannot be converted exactly. Every file is reached this way, so
// that no name is normalised into another: "Bros." into "Bros", "aux.7z" into a device.
std::wstring W(const AnsiString& path) {
    return ExactPath(path).value_or(std::wstring());
}

// Attributes of the file or folder that `path` names, reparse points (symbolic links, junctions)
// followed to their target; INVALID_FILE_ATTRIBUTES when there is nothing there, it cannot be
// examined, or it is a device such as "NUL". Asking for no access at all lets this see files that
// other programs hold open, whatever they share.
DWORD TargetAttributes(const AnsiString& path) {
    Handle target(::CreateFileW(W(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.valid() || ::GetFileType(target.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(target.get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.dwFileAttributes;
}

// The hidden folder beside a file in which its new content is written before it takes the
// file's place. A process killed in between leaves the content in there, where no pass looks: a
// hidden folder is no game folder, and a folder is never taken for an archive.
constexpr const char kStagingFolder[] = ".tarnwick-replace";

// Makes the staging folder at `staging`, or finds it made, and sees that it is hidden; false,
// with the system's error set, when it cannot be made or something that is not a plain folder
// has its name.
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

// A name in the staging folder that no other writer uses.
AnsiString TemporaryName(const AnsiString& staging) {
    return staging + "\\" + NextStagedName();
}

// Creates the file `temporary` in the staging folder for the new content. Another writer that
// has just finished may remove the staging folder in between, so a vanished folder is made once
// more.
HANDLE CreateReplacement(const AnsiString& staging, const AnsiString& temporary) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!MakeStagingFolder(staging)) {
            return INVALID_HANDLE_VALUE;
        }
        // WRITE_DAC: the new file takes the old one's permissions.
        const HANDLE file = ::CreateFileW(W(temporary).c_str(), GENERIC_WRITE | WRITE_DAC, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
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
        ::CreateFileW(W(target).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid()) {
        return WriteProblem(error, target);
    }
    // Held open: "in use"; refused by the file's rights: "Permission denied".
    return SystemMessage(::GetLastError());
}

// Whether `path` reaches the file that `info` describes: the same volume and file number.
bool SameFile(const AnsiString& path, const BY_HANDLE_FILE_INFORMATION& info) {
    Handle file(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION now;
    return file.valid() && ::GetFileInformationByHandle(file.get(), &now) &&
           now.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
           now.nFileIndexHigh == info.nFileIndexHigh && now.nFileIndexLow == info.nFileIndexLow;
}

// The largest alternate data stream that a replacement copies; a larger one is no launcher's,
// and the file is left as it is rather than read without a bound.
constexpr LONGLONG kLargestStream = 16 << 20;

// Copies the stream `name` (":name:$DATA") of `from` to `to`, at most `size` bytes.
bool CopyStream(const AnsiString& from, const AnsiString& to, const std::wstring& name,
                LONGLONG size) {
    Handle source(::CreateFileW((W(from) + name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    Handle copy(::CreateFileW((W(to) + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr));
    if (!source.valid() || !copy.valid()) {
        return false;
    }
    char buffer[65536];
    LONGLONG left = size;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(source.get(), buffer, sizeof buffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            break;
        }
        left -= got;
        DWORD written = 0;
        if (left < 0 || !::WriteFile(copy.get(), buffer, got, &written, nullptr) ||
            written != got) {
            return false;
        }
    }
    return ::FlushFileBuffers(copy.get()) && copy.Close();
}

// Gives the new content, open as `file` at `temporary`, what makes the file `target` the user's:
// its permissions (the access control list, protected from inheritance or not as the old one's)
// and its alternate data streams. The reason where it cannot; empty when done.
AnsiString KeepWhatMakesTheFileTheUsers(const AnsiString& target, HANDLE file,
                                        const AnsiString& temporary) {
    {
        Handle old(::CreateFileW(W(target).c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                 0, nullptr));
        if (!old.valid()) {
            return SystemMessage(::GetLastError());
        }
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD error = ::GetSecurityInfo(old.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (error != ERROR_SUCCESS) {
            return "its permissions cannot be read: " + SystemMessage(error);
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
        error = ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
        ::LocalFree(descriptor);
        if (error != ERROR_SUCCESS) {
            return "its permissions cannot be kept: " + SystemMessage(error);
        }
    }

    WIN32_FIND_STREAM_DATA stream;
    const HANDLE streams =
        ::FindFirstStreamW(W(target).c_str(), FindStreamInfoStandard, &stream, 0);
    if (streams == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // No stream beyond the content, or a file system that keeps none.
        if (error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER ||
            error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED) {
            return AnsiString();
        }
        return "its alternate data streams cannot be read: " + SystemMessage(error);
    }
    AnsiString problem;
    do {
        const std::wstring name = stream.cStreamName;
        if (name == L"::$DATA") {
            continue;  // the content itself
        }
        if (stream.StreamSize.QuadPart > kLargestStream) {
            problem = "an alternate data stream is too large to keep";
        } else if (!CopyStream(target, temporary, name, stream.StreamSize.QuadPart)) {
            problem =
                "its alternate data streams cannot be kept: " + SystemMessage(::GetLastError());
        }
    } while (problem.empty() && ::FindNextStreamW(streams, &stream));
    ::FindClose(streams);
    return problem;
}

// Finds the file that a replacement of `path` writes, with its state in `info`, and checks that
// it may be written; gives the reason where it may not.
AnsiString ResolveTarget(const AnsiString& path, AnsiString& target,
                         BY_HANDLE_FILE_INFORMATION& info) {
    const DWORD own = ::GetFileAttributesW(W(path).c_str());
    {
        Handle old(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
        if (!old.valid()) {
            return SystemMessage(::GetLastError());
        }
        if (::GetFileType(old.get()) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(old.get(), &info)) {
            return "not a regular file";
        }
        // The link's target is replaced, so that a link stays a link.
        if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            target = FinalPath(old.get());
            if (target.empty()) {
                // Writing to `path` would put a file in place of the link.
                return "the link's target cannot be found";
            }
        }
    }
    if (target.empty()) {
        // The file keeps the spelling of its name when `path` writes it in another letter case.
        // The name is asked of the folder, not of the handle's path, which some systems give
        // normalised ("Bros." as "Bros").
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileExW(W(path).c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0);
        std::optional<AnsiString> name;
        if (search != INVALID_HANDLE_VALUE) {
            ::FindClose(search);
            name = TextFromWide(found.cFileName);
        }
        target = ExtractFilePath(path) + (name ? *name : ExtractFileName(path));
    }
    // The file that was examined is the file written: a path that reaches another one (or
    // none) is never written.
    if (!SameFile(target, info)) {
        return "the file cannot be reached by its exact name";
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
    Handle file(::CreateFileW(W(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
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

FolderFlushes::FolderFlushes(unsigned threads) : threads_(threads) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

// Each rename is written through as it is made, so nothing waits here.
struct FolderFlushes::Pending {};

void FolderFlushes::Add(std::unique_ptr<Pending>) {}

void FolderFlushes::Flush() {
    pending_.clear();
}

// A complete, flushed file in the hidden staging folder beside the target, to be moved over it.
struct StagedReplacement::State {
    AnsiString target;
    AnsiString temporary;
    AnsiString staging;
    std::optional<FileIdentity> read;  // the file that was read, where the caller said
};

void StagedReplacement::FreeState::operator()(State* state) const {
    delete state;
}

bool StagedReplacement::TargetHolds(const AnsiString& content) const {
    if (state_ == nullptr) {
        return false;
    }
    if (state_->read) {
        Handle file(::CreateFileW(W(state_->target).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
            IdentityOf(info) != *state_->read) {
            return false;
        }
    }
    AnsiString now;
    return ReadWholeFile(state_->target, now, content.size()) == FileRead::Done && now == content;
}

FileWriteResult StagedReplacement::Stage(const StorageRoot& root, const AnsiString& relative,
                                         const AnsiString& content, const FileIdentity& read) {
    Discard();
    const AnsiString path = root.Path() + relative;
    // The file is replaced only where its final path lies in the storage.
    Handle file(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.valid() && ::GetFileInformationByHandle(file.get(), &info)) {
        if (root.Examine(relative) == Reach::Outside) {
            FileWriteResult result{"it leads out of the games storage"};
            result.outside = true;
            return result;
        }
        const FileIdentity now = IdentityOf(info);
        if (now.device != read.device || now.file != read.file) {
            FileWriteResult result{"the file was replaced meanwhile"};
            result.changedMeanwhile = true;
            return result;
        }
    }
    FileWriteResult staged = Stage(path, content);
    if (staged) {
        state_->read = read;
    }
    return staged;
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
            ::DeleteFileW(W(temporary).c_str());
        }
        ::RemoveDirectoryW(W(staging).c_str());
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
        !::SetFileTime(file.get(), &info.ftCreationTime, nullptr, nullptr)) {
        return fail(false);
    }
    // What makes the file the user's goes with the new content; where it cannot, the file is
    // left as it was.
    if (AnsiString problem = KeepWhatMakesTheFileTheUsers(target, file.get(), temporary);
        !problem.empty()) {
        file.Close();
        ::DeleteFileW(W(temporary).c_str());
        ::RemoveDirectoryW(W(staging).c_str());
        return {problem};
    }
    if (!file.Close() || !::SetFileAttributesW(W(temporary).c_str(), attributes)) {
        return fail(false);
    }
    state_.reset(new State{target, temporary, staging, {}});
    return {};
}

FileWriteResult StagedReplacement::Commit(FolderFlushes* flushes) {
    const StatePointer state = std::move(state_);
    if (!::MoveFileExW(W(state->temporary).c_str(), W(state->target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Asked before the staged file goes, while the error is the move's.
        const AnsiString problem = MoveProblem(::GetLastError(), state->target);
        ::DeleteFileW(W(state->temporary).c_str());
        ::RemoveDirectoryW(W(state->staging).c_str());
        return {problem};
    }
    // The move is written through; only the emptied staging folder is left to go.
    ::RemoveDirectoryW(W(state->staging).c_str());
    (void)flushes;
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        ::DeleteFileW(W(state_->temporary).c_str());
        ::RemoveDirectoryW(W(state_->staging).c_str());
        state_.reset();
    }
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
        ::CreateFileW(W(target).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.valid() ? AnsiString() : SystemMessage(::GetLastError());
}

Status StorageRoot::CanReplace(const AnsiString& relative) const {
    if (Examine(relative) == Reach::Outside) {
        return Failure{"it leads out of the games storage"};
    }
    if (AnsiString problem = ReplaceFileProblem(path_ + relative); !problem.empty()) {
        return Failure{problem};
    }
    return {};
}

void StorageRoot::SweepStaged(const AnsiString& folder) const {
    // Every name on the way is a plain folder, never a link or a junction.
    AnsiString path = path_;
    const AnsiString steps = folder + "\\" + kStagingFolder;
    std::size_t start = 0;
    while (start < steps.size()) {
        std::size_t end = steps.find_first_of("\\/", start);
        if (end == AnsiString::npos) {
            end = steps.size();
        }
        path += steps.substr(start, end - start);
        const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return;
        }
        path += "\\";
        start = end + 1;
    }
    ListFolderNames(path, [&](const AnsiString& name, DWORD attributes) {
        // Named by a rewrite of another run: one that was killed.
        if (IsStagedByAnotherRun(name) &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            ::SetFileAttributesW(W(path + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(W(path + name).c_str());
        }
    });
    path.pop_back();
    ::RemoveDirectoryW(W(path).c_str());
}

AnsiString OwnFolder::RewriteKeeping(const AnsiString& name, std::uint64_t kept,
                                     const AnsiString& appended) const {
    // ReplaceFileContent takes the whole content: the part kept is read first.
    StorageRoot::ReadResult opened = StorageRoot::ReadResult::Failed;
    std::unique_ptr<FileReader> reader = OpenToRead(name, opened);
    if (reader == nullptr) {
        return opened == StorageRoot::ReadResult::NotFile ? "not a regular file"
                                                          : "the file cannot be read";
    }
    AnsiString content;
    if (kept > reader->Size() || !reader->ReadAt(0, static_cast<std::size_t>(kept), content) ||
        content.size() != kept) {
        return "the file cannot be read";
    }
    // Windows keeps an open file from being replaced.
    reader.reset();
    return Rewrite(name, content + appended);
}

AnsiString OwnFolder::Rewrite(const AnsiString& name, const AnsiString& content) const {
    if (!IsOpen()) {
        return "the folder is missing";
    }
    const AnsiString path = handle_->path + name;
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return SystemMessage(::GetLastError());
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return "not a regular file";
    }
    const FileWriteResult written = ReplaceFileContent(path, content);
    return written.problem;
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

bool MakeHiddenFolder(const AnsiString& path, AnsiString& reason) {
    if (!::CreateDirectoryW(W(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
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
        !::SetFileAttributesW(W(path).c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
        reason = SystemErrorText(::GetLastError());
        return false;
    }
    return true;
}

bool RemoveFile(const AnsiString& path) {
    return ::DeleteFileW(W(path).c_str()) != 0;
}

AnsiString RealPath(const AnsiString& path) {
    Handle target(::CreateFileW(W(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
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
