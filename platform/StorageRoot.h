#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/AnsiString.h"
#include "base/Result.h"
#include "platform/DurableAppendFile.h"

namespace tarnwick {

// Which file a name stood for when it was read. A rewrite compares it again right before its
// rename, so that a file put in the name's place meanwhile, or written since, is never
// overwritten.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;  // the inode, or the file index on Windows
    std::int64_t size = -1;
    std::int64_t modified = 0;  // the time of the last write, in the system's units

    bool operator==(const FileIdentity&) const = default;
};

// What a storage-relative path leads to, looked up beneath the storage.
enum class Reach {
    File,     // a regular file
    Missing,  // nothing is there, or a folder on the way is no folder
    NotFile,  // a folder, FIFO, socket, device or anything else that is no regular file
    Outside,  // a symbolic link (or a junction) on the way leads out of the storage
    Failed,   // it cannot be looked up or read: no permission, an error of the system
};

// A games storage, opened once. Every storage-relative path is looked up beneath it, one
// name after the other from the folder opened here: a symbolic link on the way is followed
// only while it stays inside the storage, and never by a path looked up from the top again.
// May be used from several threads at once.
class StorageRoot {
public:
    // Opens the folder `rootPath` (which ends in PathDelim); Problem() says why when it cannot.
    explicit StorageRoot(AnsiString rootPath);
    ~StorageRoot();
    StorageRoot(StorageRoot&&) noexcept;
    StorageRoot& operator=(StorageRoot&&) noexcept;

    bool IsOpen() const;
    // Why the storage could not be opened, in the system's words; empty when it is open.
    const AnsiString& Problem() const { return problem_; }
    // The storage as given, ending in PathDelim.
    const AnsiString& Path() const { return path_; }

    // What `relative` names. Looks without opening the file: nothing waits on a FIFO or a
    // device.
    Reach Examine(const AnsiString& relative) const;

    // Reads the regular file `relative` whole into `content`, `identity` set to the file read.
    // Gives Read when it was read; else `content` is empty, TooLarge means the file holds more
    // than `limit` bytes, none of which was kept, and Failed that it could not be opened or read
    // (locked, no permission, a disk error), with the system's words for why in `cause` where
    // given.
    enum class ReadResult { Read, Missing, NotFile, Outside, Failed, TooLarge };
    ReadResult Read(const AnsiString& relative, AnsiString& content, FileIdentity* identity,
                    std::size_t limit, AnsiString* cause = nullptr) const;

    // Whether replacing the file `relative` would succeed as far as can be told without
    // writing; where it would not (it leads out of the storage, it or its folder may not be
    // written by this process), the cause.
    Status CanReplace(const AnsiString& relative) const;

    // Removes what a run that was killed left staged in the game folder `folder` (a name of
    // the top folder): only the names that a rewrite makes, only plain files, and never
    // through a link. Reports nothing: what cannot be removed stays for the next run.
    void SweepStaged(const AnsiString& folder) const;

    struct Handle;
    const Handle& Native() const { return *handle_; }

private:
    AnsiString path_;
    AnsiString problem_;
    std::unique_ptr<Handle> handle_;
};

// A plain file opened to be read a part at a time, so that a file of any size is gone through
// without being held whole. Closed when destroyed.
class FileReader {
public:
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The file's size when it was opened.
    std::uint64_t Size() const;
    // Reads `bytes` bytes from `offset` into `into`, fewer only where the file ends first.
    // False when the system fails; `into` is then empty. One thread at a time.
    bool ReadAt(std::uint64_t offset, std::size_t bytes, AnsiString& into) const;

    struct Handle;

private:
    friend class OwnFolder;
    explicit FileReader(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// One of the tool's own folders inside the storage, such as .tarnwick/journal: reached through
// plain folders only, never through a link, and holding only plain files that it reads, writes
// and removes. Whatever else stands in its place is refused, and nothing is written through it.
// On Linux its folders and the files it lists and reads belong to the user the process runs as
// (or to the system's own): what another user of the share made there is refused or passed over.
class OwnFolder {
public:
    OwnFolder();
    ~OwnFolder();
    OwnFolder(OwnFolder&&) noexcept;
    OwnFolder& operator=(OwnFolder&&) noexcept;

    // Opens the folders `names`, each inside the one before, the first in the storage's top
    // folder; with `create`, makes those missing (hidden). A name that is a link, or anything
    // but a folder, is refused with `problem` saying so; a folder missing without `create`
    // gives a closed folder and no problem.
    static OwnFolder Open(const StorageRoot& root, const std::vector<AnsiString>& names,
                          bool create, AnsiString& problem);

    bool IsOpen() const;

    // The names of the plain files whose name ends in `suffix`, in no order; links and
    // anything else are left out.
    std::vector<AnsiString> ListFiles(const AnsiString& suffix) const;

    // Reads the plain file `name` (a link is not followed) whole, as StorageRoot::Read does.
    StorageRoot::ReadResult Read(const AnsiString& name, AnsiString& content,
                                 std::size_t limit) const;
    // The first and the last `bytes` bytes of the plain file `name`, checked as Read checks it:
    // the whole file in `head`, `tail` empty, where it holds no more than twice as many. Reads
    // no more than that however large the file is.
    StorageRoot::ReadResult ReadEnds(const AnsiString& name, std::size_t bytes, AnsiString& head,
                                     AnsiString& tail) const;
    // Opens the plain file `name` (a link is not followed), checked as Read checks it, to be
    // read a part at a time; nullptr with `result` saying why when it cannot be (Read when it
    // is opened).
    std::unique_ptr<FileReader> OpenToRead(const AnsiString& name,
                                           StorageRoot::ReadResult& result) const;
    // Removes the plain file `name`; a link or anything else of that name stays. False when
    // nothing was removed.
    bool RemoveFile(const AnsiString& name) const;
    // Replaces the plain file `name` with `content`, all at once and flushed to disk; fails
    // when it is missing, a link or anything but a plain file.
    Status Rewrite(const AnsiString& name, const AnsiString& content) const;
    // Replaces the plain file `name`, as Rewrite does, with its own first `kept` bytes followed
    // by `appended`: the kept part is copied a piece at a time, never held whole. Fails as
    // Rewrite does, and when the file holds fewer than `kept` bytes.
    Status RewriteKeeping(const AnsiString& name, std::uint64_t kept,
                          const AnsiString& appended) const;
    // Creates the plain file `name` to append to, as DurableAppendFile::CreateNew does.
    std::unique_ptr<DurableAppendFile> CreateAppendFile(const AnsiString& name, bool& exists,
                                                        AnsiString& reason) const;

    struct Handle;
    const Handle& Native() const { return *handle_; }

private:
    std::unique_ptr<Handle> handle_;
};

}  // namespace tarnwick
