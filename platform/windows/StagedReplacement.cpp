#include "platform/StagedReplacement.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/FolderFlushes.h"
#include "platform/StagedName.h"
#include "platform/windows/FileHandle.h"
#include "platform/windows/StagingFolder.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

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

// A failed step of the replacement of `target`, its cause as the user is to read it. The file's
// own rights were checked before, so a refused access is its folder's.
Failure WriteFailure(DWORD error, const AnsiString& target) {
    if (error != ERROR_ACCESS_DENIED) {
        return SystemFailure(error);
    }
    AnsiString folder = ExtractFilePath(target);
    if (!folder.empty()) {
        folder.pop_back();
    }
    return Failure{"the folder \"" + ExtractFileName(folder) + "\" is not writable",
                   FailureKind::Denied};
}

// The reason why the new content could not take the place of `target`. The folder took the
// staging folder, so a refused access is most often the file's: another program holds it open
// without letting it be replaced, or its own rights forbid replacing it.
Failure MoveFailure(DWORD error, const AnsiString& target) {
    if (error != ERROR_ACCESS_DENIED) {
        return WriteFailure(error, target);
    }
    FileHandle file(
        ::CreateFileW(W(target).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid()) {
        return WriteFailure(error, target);
    }
    // Held open: "in use"; refused by the file's rights: "Permission denied".
    return SystemFailure(::GetLastError());
}

// Whether `path` reaches the file that `info` describes: the same volume and file number.
bool SameFile(const AnsiString& path, const BY_HANDLE_FILE_INFORMATION& info) {
    FileHandle file(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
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
    FileHandle source(::CreateFileW((W(from) + name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    FileHandle copy(::CreateFileW((W(to) + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  0, nullptr));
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
        FileHandle old(::CreateFileW(W(target).c_str(), READ_CONTROL, kShareAll, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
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
        FileHandle old(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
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
        FileHandle file(::CreateFileW(W(state_->target).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
            IdentityOf(info) != *state_->read) {
            return false;
        }
    }
    AnsiString now;
    return ReadWholeFile(state_->target, now, content.size()) == FileRead::Done && now == content;
}

Status StagedReplacement::Stage(const StorageRoot& root, const AnsiString& relative,
                                const AnsiString& content, const FileIdentity& read) {
    Discard();
    const AnsiString path = root.Path() + relative;
    // The file is replaced only where its final path lies in the storage.
    FileHandle file(::CreateFileW(W(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.valid() && ::GetFileInformationByHandle(file.get(), &info)) {
        if (root.Examine(relative) == Reach::Outside) {
            return Failure{"it leads out of the games storage", FailureKind::LeadsOutside};
        }
        const FileIdentity now = IdentityOf(info);
        if (now.device != read.device || now.file != read.file) {
            return Failure{"the file was replaced meanwhile", FailureKind::ChangedMeanwhile};
        }
    }
    Status staged = Stage(path, content);
    if (staged.ok()) {
        state_->read = read;
    }
    return staged;
}

Status StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    AnsiString target;
    BY_HANDLE_FILE_INFORMATION info;
    if (AnsiString problem = ResolveTarget(path, target, info); !problem.empty()) {
        return Failure{problem};
    }

    const AnsiString staging = ExtractFilePath(target) + kStagingFolder;
    const AnsiString temporary = TemporaryName(staging);
    FileHandle file(CreateReplacement(staging, temporary));
    const bool created = file.valid();
    // The staging folder goes once it is empty; one that a killed process left content in, or
    // that another writer is using, stays, hidden.
    const auto fail = [&](bool moving) {
        const DWORD error = ::GetLastError();
        // Asked before the staging folder goes, while the error is the step's.
        Failure failure = moving ? MoveFailure(error, target) : WriteFailure(error, target);
        if (file.valid()) {
            file.Close();
        }
        if (created) {
            ::DeleteFileW(W(temporary).c_str());
        }
        ::RemoveDirectoryW(W(staging).c_str());
        return Status(std::move(failure));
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
        return Failure{problem};
    }
    if (!file.Close() || !::SetFileAttributesW(W(temporary).c_str(), attributes)) {
        return fail(false);
    }
    state_.reset(new State{target, temporary, staging, {}});
    return {};
}

Status StagedReplacement::Commit(FolderFlushes* flushes) {
    const StatePointer state = std::move(state_);
    if (!::MoveFileExW(W(state->temporary).c_str(), W(state->target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Asked before the staged file goes, while the error is the move's.
        Failure failure = MoveFailure(::GetLastError(), state->target);
        ::DeleteFileW(W(state->temporary).c_str());
        ::RemoveDirectoryW(W(state->staging).c_str());
        return failure;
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

Status CanReplaceFile(const AnsiString& path) {
    AnsiString target;
    BY_HANDLE_FILE_INFORMATION info;
    if (AnsiString problem = ResolveTarget(path, target, info); !problem.empty()) {
        return Failure{problem};
    }
    // Replacing the file deletes it: a program that holds it open without allowing that, or
    // rights that forbid it, would stop the rename.
    FileHandle file(
        ::CreateFileW(W(target).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
        return SystemFailure(::GetLastError());
    }
    return {};
}

}  // namespace tarnwick
