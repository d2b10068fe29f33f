/*
 * Reaches files below a storage root and in folders of the tool's own, and turns away names that
 * lead elsewhere through links or junctions. StorageRoot lets the system follow links, then judges
 * the opened file by where it really lies. OwnFolder checks each folder on the way once, in Open,
 * and its reads, removals and rewrites then refuse a link at the last name. System errors become a
 * Reach and from there a ReadResult, and ReadHandle does the whole-file reading for both classes.
 * An object that failed to open, or was moved from, answers false to IsOpen.
 */
#include "platform/StorageRoot.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/StagedName.h"
#include "platform/StagedReplacement.h"
#include "platform/windows/FileHandle.h"
#include "platform/windows/StagingFolder.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"

namespace tarnwick {

namespace {

// Only codes that say the name leads to nothing count as Missing. Others, such as a sharing
// violation or a denied access, are Failed, so that a file that exists but cannot be opened is not
// taken for an absent one.
Reach ReachOfError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return Reach::Missing;
        default:
            return Reach::Failed;
    }
}

// Whether the file open as `file`, reached as `path` below the storage `root`, lies outside it.
// Its final path tells, where the system gives one; where it gives none (Wine, for a path of more
// than 260 characters), the file is inside unless a name on its way is a link or a junction.
bool LeadsOut(const StorageRoot::Handle& root, const AnsiString& path, HANDLE file) {
    const AnsiString real = FinalPath(file);
    if (!real.empty()) {
        return !IsBelowFolder(real, root.real);
    }
    // The search starts past root.top, so links in the storage's own path do not count. With a top
    // of "D:\games\" (9 characters) and the path "D:\games\a\b.txt", the first delimiter found is
    // at 10 and "D:\games\a" is examined; the last name is examined after the loop.
    for (std::size_t slash = path.find_first_of("\\/", root.top.size()); slash != AnsiString::npos;
         slash = path.find_first_of("\\/", slash + 1)) {
        const DWORD attributes = ::GetFileAttributesW(W(path.substr(0, slash)).c_str());
        // A name that cannot be examined counts as leading out: in doubt the file is refused.
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return true;
        }
    }
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens `path` with `access` and tells what it is: a file only where its final path, links and
// junctions resolved, lies below the storage's.
Reach OpenChecked(const StorageRoot::Handle& root, const AnsiString& path, DWORD access,
                  HANDLE& opened, BY_HANDLE_FILE_INFORMATION& info) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is told as NotFile and not as
    // a failed open. Links are followed here, which is why the place of the opened file has to be
    // checked afterwards. The handle stays open on every later return, whatever the Reach, and the
    // caller has to close it.
    opened = ::CreateFileW(W(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return ReachOfError(::GetLastError());
    }
    // A device such as "NUL" opens too, but is no file.
    if (::GetFileType(opened) != FILE_TYPE_DISK || !::GetFileInformationByHandle(opened, &info)) {
        return Reach::NotFile;
    }
    // Comes before the folder test, so a folder outside the storage is Outside and not merely
    // NotFile.
    if (LeadsOut(root, path, opened)) {
        return Reach::Outside;
    }
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Reach::NotFile : Reach::File;
}

// Reads from the handle's current position to the end of the file. The limit is checked twice:
// against the size in `info` before anything is read, and against the bytes that really arrive,
// since the file may have grown in between. The first check leaves `content` as it is, so callers
// pass it in empty.
StorageRoot::ReadResult ReadHandle(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info,
                                   AnsiString& content, std::size_t limit) {
    // The size comes in two halves of 32 bits: a high part of 1 and a low part of 5 make
    // 4294967301.
    const auto size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > limit) {
        return StorageRoot::ReadResult::TooLarge;
    }
    content.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return StorageRoot::ReadResult::Failed;
        }
        // A read that succeeds without any bytes marks the end of the file.
        if (got == 0) {
            return StorageRoot::ReadResult::Read;
        }
        if (content.size() + got > limit) {
            content.clear();
            return StorageRoot::ReadResult::TooLarge;
        }
        content.append(buffer, got);
    }
}

// Words a Reach that gave nothing to read. Reach::File would fall under the default and become
// Failed, so it has to be dealt with before this is called.
StorageRoot::ReadResult ResultOf(Reach reach) {
    switch (reach) {
        case Reach::Missing:
            return StorageRoot::ReadResult::Missing;
        case Reach::NotFile:
            return StorageRoot::ReadResult::NotFile;
        case Reach::Outside:
            return StorageRoot::ReadResult::Outside;
        default:
            return StorageRoot::ReadResult::Failed;
    }
}

// Whether `path` is a plain folder, neither a link nor a junction.
bool IsPlainFolder(const AnsiString& path) {
    // The attributes are those of the name itself: a link at the end is not followed, so its
    // reparse bit shows.
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

// Does not throw when the folder is unusable: problem_ then holds the reason and handle_->real
// stays empty, which IsOpen reports. Relative names are joined to path_ as it stands, so it must
// end in a delimiter unless it is empty. An empty path means the current folder, and only RealPath
// is given "." for it.
StorageRoot::StorageRoot(AnsiString rootPath)
    : path_(std::move(rootPath)), handle_(std::make_unique<Handle>()) {
    if (const Status listing = CanListFolder(path_); !listing.ok()) {
        problem_ = listing.cause();
        return;
    }
    handle_->top = path_;
    handle_->real = RealPath(path_.empty() ? AnsiString(".") : path_);
    if (handle_->real.empty()) {
        problem_ = SystemErrorText(::GetLastError());
    }
}

// Defaulted here, where Handle is a complete type, as unique_ptr needs in order to delete it.
StorageRoot::~StorageRoot() = default;
StorageRoot::StorageRoot(StorageRoot&&) noexcept = default;
StorageRoot& StorageRoot::operator=(StorageRoot&&) noexcept = default;

// A root that was moved from has no handle_ and counts as closed.
bool StorageRoot::IsOpen() const {
    return handle_ != nullptr && !handle_->real.empty();
}

// Access 0 asks for the file's information only, so a file that another program holds without
// sharing can still be examined, while Read may fail on it.
Reach StorageRoot::Examine(const AnsiString& relative) const {
    HANDLE opened = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info;
    const Reach reach = OpenChecked(*handle_, path_ + relative, 0, opened, info);
    FileHandle file(opened);
    return reach;
}

// The information and the content come through one handle, so both belong to the same file even if
// its name goes to another one meanwhile. `identity` is filled before the content is read and may
// therefore be set although the result is TooLarge or Failed; `cause` is written only for Failed.
StorageRoot::ReadResult StorageRoot::Read(const AnsiString& relative, AnsiString& content,
                                          FileIdentity* identity, std::size_t limit,
                                          AnsiString* cause) const {
    content.clear();
    HANDLE opened = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info;
    const Reach reach = OpenChecked(*handle_, path_ + relative, GENERIC_READ, opened, info);
    // Taken before anything else may call the system: a file that another program holds
    // without sharing fails its open here.
    const DWORD openError = ::GetLastError();
    FileHandle file(opened);
    if (reach != Reach::File) {
        const ReadResult result = ResultOf(reach);
        if (result == ReadResult::Failed && cause != nullptr) {
            *cause = SystemErrorText(openError);
        }
        return result;
    }
    if (identity != nullptr) {
        *identity = IdentityOf(info);
    }
    const ReadResult read = ReadHandle(file.get(), info, content, limit);
    if (read == ReadResult::Failed && cause != nullptr) {
        *cause = SystemErrorText(::GetLastError());
    }
    return read;
}

// Only Outside is decided here. Any other Reach, a missing file included, is left to
// CanReplaceFile.
Status StorageRoot::CanReplace(const AnsiString& relative) const {
    if (Examine(relative) == Reach::Outside) {
        return Failure{"it leads out of the games storage", FailureKind::LeadsOutside};
    }
    return CanReplaceFile(path_ + relative);
}

// Deletes what rewrites of other runs left in the staging folder below `folder`, then that folder
// too if it is empty. Nothing is reported: a file that cannot be deleted simply stays.
void StorageRoot::SweepStaged(const AnsiString& folder) const {
    // Every name on the way is a plain folder, never a link or a junction.
    AnsiString path = path_;
    // For a `folder` of "a\b" the loop examines "a", then "a\b", then the staging folder in it,
    // each below path_.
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
            // This is also the usual end when there is no staging folder, and so nothing to sweep.
            return;
        }
        path += "\\";
        start = end + 1;
    }
    // The attributes are reset before a deletion because DeleteFileW refuses a read-only file.
    ListFolderNames(path, [&](const AnsiString& name, DWORD attributes) {
        // Named by a rewrite of another run: one that was killed.
        if (IsStagedByAnotherRun(name) &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            ::SetFileAttributesW(W(path + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(W(path + name).c_str());
        }
    });
    // Drops the delimiter that the loop added last. RemoveDirectoryW removes only an empty folder,
    // so files that this run still has staged there keep it in place.
    path.pop_back();
    ::RemoveDirectoryW(W(path).c_str());
}

// Starts closed: the path stays empty until Open has checked every name.
OwnFolder::OwnFolder() : handle_(std::make_unique<Handle>()) {}
OwnFolder::~OwnFolder() = default;
OwnFolder::OwnFolder(OwnFolder&&) noexcept = default;
OwnFolder& OwnFolder::operator=(OwnFolder&&) noexcept = default;

bool OwnFolder::IsOpen() const {
    return handle_ != nullptr && !handle_->path.empty();
}

// Walks down from the storage root, one name at a time. A closed result with an empty `problem`
// means that a name was not found and `create` was false; a closed result with a text in `problem`
// means that the folder cannot be used.
OwnFolder OwnFolder::Open(const StorageRoot& root, const std::vector<AnsiString>& names,
                          bool create, AnsiString& problem) {
    OwnFolder opened;
    problem.clear();
    if (!root.IsOpen()) {
        problem = root.Problem();
        return opened;
    }
    AnsiString path = root.Path();
    AnsiString shown;
    for (const AnsiString& name : names) {
        path += name;
        // The path below the storage, for the message only: the names "a" and "b" are shown as
        // "a\b".
        shown += shown.empty() ? name : "\\" + name;
        if (create) {
            // Only a name that is not there is made. Whatever has the name already stays as it is
            // and must pass the same check below as a new folder.
            if (::GetFileAttributesW(W(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
                if (const Status made = MakeHiddenFolder(path); !made.ok()) {
                    problem = made.cause();
                    return opened;
                }
            }
        }
        const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES && !create) {
            return opened;
        }
        if (!IsPlainFolder(path)) {
            problem = "\"" + shown + "\" is a link or no folder, and is not used";
            return opened;
        }
        path += "\\";
    }
    // Set last, so that a walk that stopped halfway leaves the folder closed. The path ends in a
    // delimiter, and the other methods append a file name to it directly.
    opened.handle_->path = path;
    return opened;
}

namespace {

// Opens `path` for reading, a link or junction at its end not followed.
HANDLE OpenNoFollow(const AnsiString& path) {
    // Opening the link itself, not its target, lets PlainFileInfo see the reparse bit and refuse
    // the file.
    return ::CreateFileW(W(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Right after OpenNoFollow made `file`: Read, with `info` the file's information, or why it is
// not open or no plain file on a disk.
StorageRoot::ReadResult PlainFileInfo(const FileHandle& file, BY_HANDLE_FILE_INFORMATION& info) {
    if (!file.valid()) {
        return ResultOf(ReachOfError(::GetLastError()));
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return StorageRoot::ReadResult::NotFile;
    }
    return StorageRoot::ReadResult::Read;
}

}  // namespace

// A closed folder gives an empty list, just as one without matches does. The suffix is compared
// exactly, so ".log" does not find "A.LOG", and an empty suffix takes every plain file. The size
// test comes first because the subtraction after it would wrap for a name shorter than the suffix.
std::vector<AnsiString> OwnFolder::ListFiles(const AnsiString& suffix) const {
    std::vector<AnsiString> names;
    if (IsOpen()) {
        ListFolderNames(handle_->path, [&](const AnsiString& name, DWORD attributes) {
            if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(name);
            }
        });
    }
    return names;
}

// `name` has to be a bare file name: a link is refused only at the end of the path, and folders
// inside `name` would go unchecked.
StorageRoot::ReadResult OwnFolder::Read(const AnsiString& name, AnsiString& content,
                                        std::size_t limit) const {
    content.clear();
    if (!IsOpen()) {
        return StorageRoot::ReadResult::Missing;
    }
    const FileHandle file(OpenNoFollow(handle_->path + name));
    BY_HANDLE_FILE_INFORMATION info;
    if (const auto opened = PlainFileInfo(file, info); opened != StorageRoot::ReadResult::Read) {
        return opened;
    }
    return ReadHandle(file.get(), info, content, limit);
}

// Gives both ends of a file without reading its middle. With `bytes` 100, a file of 250 gives
// bytes 0 to 99 as `head` and 150 to 249 as `tail`; a file of 200 or less goes whole into `head`
// and leaves `tail` empty, so the ends never overlap.
StorageRoot::ReadResult OwnFolder::ReadEnds(const AnsiString& name, std::size_t bytes,
                                            AnsiString& head, AnsiString& tail) const {
    head.clear();
    tail.clear();
    if (!IsOpen()) {
        return StorageRoot::ReadResult::Missing;
    }
    const FileHandle file(OpenNoFollow(handle_->path + name));
    BY_HANDLE_FILE_INFORMATION info;
    if (const auto opened = PlainFileInfo(file, info); opened != StorageRoot::ReadResult::Read) {
        return opened;
    }
    const auto size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size <= 2 * static_cast<std::uint64_t>(bytes)) {
        // A file that has grown past this limit since its size was taken comes back as TooLarge.
        return ReadHandle(file.get(), info, head, 2 * bytes);
    }
    const auto readAt = [&](AnsiString& into, std::uint64_t at) {
        into.resize(bytes);
        LARGE_INTEGER where;
        where.QuadPart = static_cast<LONGLONG>(at);
        DWORD got = 0;
        // Both ranges lie within the size taken above, so a short read is no ordinary end of file
        // and counts as a failure.
        const bool read =
            ::SetFilePointerEx(file.get(), where, nullptr, FILE_BEGIN) &&
            ::ReadFile(file.get(), into.data(), static_cast<DWORD>(bytes), &got, nullptr) &&
            got == bytes;
        into.resize(got);
        return read;
    };
    // If either end fails, both are emptied, so that a caller never sees one without the other.
    if (!readAt(head, 0) || !readAt(tail, size - bytes)) {
        head.clear();
        tail.clear();
        return StorageRoot::ReadResult::Failed;
    }
    return StorageRoot::ReadResult::Read;
}

// Takes over the open file in `handle`, which the destructor closes; neither may be missing.
FileReader::FileReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

FileReader::~FileReader() {
    ::CloseHandle(handle_->file);
}

// The size at the time of opening; later growth does not show.
std::uint64_t FileReader::Size() const {
    return handle_->size;
}

// True does not promise all the bytes: at the end of the file `into` is shorter, and it is empty
// for an offset at or past the end, so callers compare its size. False means a system error and
// leaves `into` empty.
bool FileReader::ReadAt(std::uint64_t offset, std::size_t bytes, AnsiString& into) const {
    into.resize(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        OVERLAPPED at{};
        // The position goes in as two halves: 4294967301 becomes an Offset of 5 and an OffsetHigh
        // of 1.
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        // ReadFile takes a 32-bit count, so a long read goes in pieces of at most 1 GiB; 2.5 GiB
        // needs at least three.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes - got, 1u << 30));
        DWORD n = 0;
        if (!::ReadFile(handle_->file, into.data() + got, want, &n, &at)) {
            // With a position given in OVERLAPPED, a read at or past the end fails with this code
            // instead of succeeding with no bytes. Both mean the end here.
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            into.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    into.resize(got);
    return true;
}

// Returns null unless `result` is Read. The file stays open for as long as the reader lives.
std::unique_ptr<FileReader> OwnFolder::OpenToRead(const AnsiString& name,
                                                  StorageRoot::ReadResult& result) const {
    if (!IsOpen()) {
        result = StorageRoot::ReadResult::Missing;
        return nullptr;
    }
    // Shared for deletion, so that the file may be replaced while it is open.
    const HANDLE file =
        ::CreateFileW(W(handle_->path + name).c_str(), GENERIC_READ, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result = ResultOf(ReachOfError(::GetLastError()));
        return nullptr;
    }
    // No FileReader owns the file yet, so the refusal below has to close it by hand.
    auto handle = std::make_unique<FileReader::Handle>();
    handle->file = file;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(file);
        result = StorageRoot::ReadResult::NotFile;
        return nullptr;
    }
    handle->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result = StorageRoot::ReadResult::Read;
    return std::unique_ptr<FileReader>(new FileReader(std::move(handle)));
}

// False covers a closed folder, a missing name, a folder or link of that name and a failed
// deletion alike.
bool OwnFolder::RemoveFile(const AnsiString& name) const {
    if (!IsOpen()) {
        return false;
    }
    const AnsiString path = handle_->path + name;
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           ::DeleteFileW(W(path).c_str()) != 0;
}

// `exists` is reset first, so that a closed folder is not taken for a name already in use.
std::unique_ptr<DurableAppendFile> OwnFolder::CreateAppendFile(const AnsiString& name, bool& exists,
                                                               AnsiString& reason) const {
    exists = false;
    if (!IsOpen()) {
        reason = "the folder is missing";
        return nullptr;
    }
    return DurableAppendFile::CreateNew(handle_->path + name, exists, reason);
}

// The new content is the first `kept` bytes followed by `appended`: "abcdef" with `kept` 4 and
// "XY" becomes "abcdXY". A `kept` beyond the end of the file is a failure, and the file is left as
// it was.
Status OwnFolder::RewriteKeeping(const AnsiString& name, std::uint64_t kept,
                                 const AnsiString& appended) const {
    // ReplaceFileContent takes the whole content: the part kept is read first.
    StorageRoot::ReadResult opened = StorageRoot::ReadResult::Failed;
    std::unique_ptr<FileReader> reader = OpenToRead(name, opened);
    if (reader == nullptr) {
        return Failure{opened == StorageRoot::ReadResult::NotFile ? "not a regular file"
                                                                  : "the file cannot be read"};
    }
    AnsiString content;
    // ReadAt also returns true when the file ends early, so the size is compared as well: a file
    // that shrank after it was opened must not be rewritten with less than was to be kept.
    if (kept > reader->Size() || !reader->ReadAt(0, static_cast<std::size_t>(kept), content) ||
        content.size() != kept) {
        return Failure{"the file cannot be read", FailureKind::Unreadable};
    }
    // Windows keeps an open file from being replaced.
    reader.reset();
    return Rewrite(name, content + appended);
}

// Replaces only a file that is already there: a missing name is a failure and does not create one.
Status OwnFolder::Rewrite(const AnsiString& name, const AnsiString& content) const {
    if (!IsOpen()) {
        return Failure{"the folder is missing", FailureKind::NotFound};
    }
    const AnsiString path = handle_->path + name;
    const DWORD attributes = ::GetFileAttributesW(W(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return SystemFailure(::GetLastError());
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return Failure{"not a regular file"};
    }
    return ReplaceFileContent(path, content);
}

}  // namespace tarnwick
