#include "platform/StagedReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FolderFlushes.h"
#include "platform/StagedName.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FolderSync.h"
#include "platform/linux/ReplacementTarget.h"
#include "platform/linux/StagedReplacementState.h"
#include "platform/linux/StagingFolder.h"

namespace tarnwick {

namespace {

// The names of the extended attributes of the file open as `fd`; false when they cannot be
// listed. The kernel bounds the list (64 KiB).
bool AttributeNames(int fd, std::vector<AnsiString>& names) {
    names.clear();
    char list[65536];
    const ssize_t size = ::flistxattr(fd, list, sizeof list);
    if (size < 0) {
        // A file system without extended attributes has none to keep.
        return errno == ENOTSUP;
    }
    for (ssize_t at = 0; at < size;) {
        const AnsiString name(list + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        names.push_back(name);
    }
    return true;
}

// Gives the new file open as `to` the extended attributes of the file of `target`, its POSIX ACL
// among them (system.posix_acl_access), so that a rewrite never changes who may read or write
// it; an access ACL that the new file took from its folder's default ACL, and the old file does
// not have, goes. Gives the reason where that cannot be done; the new file is then not used.
AnsiString KeepAccessRights(const ReplacementTarget& target, int to) {
    FileDescriptor from(::openat(target.folder.get(), target.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::vector<AnsiString> names;
    if (!from.valid() || !AttributeNames(from.get(), names)) {
        return AnsiString("cannot keep the file's access rights: ") + std::strerror(errno);
    }
    constexpr const char kAccessAcl[] = "system.posix_acl_access";
    bool acl = false;
    std::vector<char> value(65536);
    for (const AnsiString& name : names) {
        acl = acl || name == kAccessAcl;
        const ssize_t size = ::fgetxattr(from.get(), name.c_str(), value.data(), value.size());
        if (size < 0 ||
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
            // A label that the system gives every new file alike (security.selinux) may refuse
            // to be set, and is kept all the same when the new file has it already.
            std::vector<char> now(value.size());
            const ssize_t had =
                size < 0 ? -1 : ::fgetxattr(to, name.c_str(), now.data(), now.size());
            if (size < 0 || had != size ||
                std::memcmp(now.data(), value.data(), static_cast<std::size_t>(size)) != 0) {
                return "cannot keep the file's access rights: " + name + ": " +
                       std::strerror(errno);
            }
        }
    }
    if (!acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return AnsiString("cannot keep the file's access rights: ") + std::strerror(errno);
    }
    return AnsiString();
}

}  // namespace

Status StageWith(ReplacementTarget& target, const std::function<bool(int)>& write,
                 StagedReplacement::StatePointer& staged, bool sweep) {
    StagedReplacement::StatePointer state(new StagedReplacement::State());
    state->temporary = NextStagedName();
    // Where the file system allows, the new file is unnamed until it is complete.
    FileDescriptor file(::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool named = !file.valid();
    bool linked = false;
    // The staging folder goes once it is empty.
    const auto fail = [&](int error) {
        if (linked) {
            ::unlinkat(state->staging.get(), state->temporary.c_str(), 0);
        }
        ::unlinkat(target.folder.get(), kStagingFolder, AT_REMOVEDIR);
        return Status(WriteFailure(error, target.shown));
    };
    if (named) {
        state->staging.Reset(OpenStagingFolder(target.folder.get(), sweep));
        if (!state->staging.valid()) {
            return fail(errno);
        }
        file.Reset(::openat(state->staging.get(), state->temporary.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            return fail(errno);
        }
        linked = true;
    }

    // The owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(file.get(), target.info.st_uid, target.info.st_gid) != 0) {
        // Only the superuser may give a file away; the content still counts more than its owner.
    }
    if (!write(file.get()) || ::fchmod(file.get(), target.info.st_mode & 07777) != 0) {
        return fail(errno);
    }
    // After the mode, which would otherwise change the ACL's mask.
    if (AnsiString kept = KeepAccessRights(target, file.get()); !kept.empty()) {
        (void)fail(0);
        return Failure{kept};
    }
    if (::fsync(file.get()) != 0) {
        return fail(errno);
    }
    if (!named) {
        state->staging.Reset(OpenStagingFolder(target.folder.get(), sweep));
        if (!state->staging.valid()) {
            return fail(errno);
        }
        // The staging folder holds the staged name from here on.
        const AnsiString self = "/proc/self/fd/" + std::to_string(file.get());
        if (::linkat(AT_FDCWD, self.c_str(), state->staging.get(), state->temporary.c_str(),
                     AT_SYMLINK_FOLLOW) != 0) {
            return fail(errno);
        }
        linked = true;
    }
    if (!file.Close()) {
        return fail(errno);
    }
    state->folder = std::move(target.folder);
    state->name = target.name;
    state->shown = target.shown;
    staged = std::move(state);
    return {};
}

namespace {

// Writes `content` as the coming content of the file of `target` in its staging folder.
Status StageAt(ReplacementTarget& target, const AnsiString& content,
               StagedReplacement::StatePointer& staged, bool sweep) {
    return StageWith(
        target, [&](int fd) { return WriteAll(fd, content); }, staged, sweep);
}

// The state of the file open as `fd`, as the look-up that opened it a moment ago found it: on a
// share whose attributes are not kept, a round trip fewer than asking the share again, and just
// as new. The bytes that the caller compares are read anew all the same.
bool LookedUpState(int fd, struct stat& info) {
    // A file system that cannot tell one of them so is asked as fstat asks.
    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME;
    struct statx now {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kWanted, &now) != 0 ||
        (now.stx_mask & kWanted) != kWanted) {
        return ::fstat(fd, &info) == 0;
    }
    info = {};
    info.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
    info.st_ino = now.stx_ino;
    info.st_mode = now.stx_mode;
    info.st_size = static_cast<off_t>(now.stx_size);
    info.st_mtim.tv_sec = now.stx_mtime.tv_sec;
    info.st_mtim.tv_nsec = now.stx_mtime.tv_nsec;
    return true;
}

}  // namespace

void StagedReplacement::FreeState::operator()(State* state) const {
    delete state;
}

bool StagedReplacement::TargetHolds(const AnsiString& content) const {
    if (state_ == nullptr) {
        return false;
    }
    FileDescriptor file(
        ::openat(state_->folder.get(), state_->name.c_str(), kReadFlags | O_NOFOLLOW));
    struct stat info {};
    if (!file.valid() || !LookedUpState(file.get(), info) ||
        (state_->read && IdentityOf(info) != *state_->read)) {
        return false;
    }
    AnsiString now;
    if (ReadOpenFile(file.get(), info, now, content.size()) != StorageRoot::ReadResult::Read ||
        now != content) {
        return false;
    }
    state_->checked = std::move(file);
    return true;
}

Status StagedReplacement::Stage(const AnsiString& path, const AnsiString& content) {
    Discard();
    ReplacementTarget target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return Failure{problem};
    }
    return StageAt(target, content, state_, false);
}

Status StagedReplacement::Stage(const StorageRoot& root, const AnsiString& relative,
                                const AnsiString& content, const FileIdentity& read) {
    Discard();
    ReplacementTarget target;
    bool outside = false;
    if (AnsiString problem = ResolveTarget(root, relative, target, outside); !problem.empty()) {
        return Failure{problem, outside ? FailureKind::LeadsOutside : FailureKind::Other};
    }
    const FileIdentity now = IdentityOf(target.info);
    if (now.device != read.device || now.file != read.file) {
        return Failure{"the file was replaced meanwhile", FailureKind::ChangedMeanwhile};
    }
    Status staged = StageAt(target, content, state_, true);
    if (staged.ok()) {
        state_->read = read;
    }
    return staged;
}

Status StagedReplacement::Commit(FolderFlushes* flushes) {
    const StatePointer state = std::move(state_);
    if (::renameat(state->staging.get(), state->temporary.c_str(), state->folder.get(),
                   state->name.c_str()) != 0) {
        const int error = errno;
        state->Remove();
        return WriteFailure(error, state->shown);
    }
    if (flushes != nullptr) {
        auto pending = std::make_unique<FolderFlushes::Pending>();
        pending->folder = std::move(state->folder);
        pending->replaced = std::move(state->checked);
        flushes->Add(std::move(pending));
    } else {
        ::unlinkat(state->folder.get(), kStagingFolder, AT_REMOVEDIR);
        SyncFolder(state->folder.get());
    }
    return {};
}

void StagedReplacement::Discard() {
    if (state_ != nullptr) {
        state_->Remove();
        state_.reset();
    }
}

Status CanReplaceFile(const AnsiString& path) {
    ReplacementTarget target;
    if (AnsiString problem = ResolveTarget(path, target); !problem.empty()) {
        return Failure{problem};
    }
    // The new content is created in the folder and renamed there: both need its write permission.
    if (::faccessat(target.folder.get(), ".", W_OK | X_OK, 0) != 0) {
        return WriteFailure(errno, target.shown);
    }
    return {};
}

}  // namespace tarnwick
