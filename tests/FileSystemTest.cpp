/*
 * Checks the file primitives against a real folder on disk: which paths count as files, how a
 * whole file is read under a size limit, and how its content is replaced directly or in two steps,
 * staging and then committing. The tests build their files in a TempFolder, act through the
 * functions under test, then read the content back and list the folder, so that a leftover staging
 * entry shows up as an extra name. Cases that need symbolic links, FIFOs, permission bits or ACLs
 * are built for POSIX systems only. The staged tests follow one order: stage, optionally ask
 * whether the target still holds the old content, commit, then flush the folders.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "TempFolder.h"
#include "base/WriterThreads.h"
#include "platform/FolderFlushes.h"
#include "platform/StagedReplacement.h"
#include "platform/StorageRoot.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Uses lstat, so a symbolic link reports its own mode and not its target's, which lets a caller
// tell whether the link survived. The file type bits are included, so callers that want
// permissions mask with 07777. If lstat fails, the expectation records it and the zeroed mode is
// returned.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}
#endif

// Takes every write permission away: on Windows this sets the read-only attribute.
void MakeReadOnly(const std::string& path) {
    // The remove option clears just the named bits, so the file stays readable and a test can
    // still check its content afterwards.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST(FileSystemTest, FileExistsOnlyForFiles) {
    TempFolder storage;
    storage.Write("Alpha/old.7z", "x");
    storage.MakeFolder("Alpha/folder.7z");
#ifndef _WIN32
    // A relative link target is resolved from the folder that holds the link, so "old.7z" here
    // means Alpha/old.7z.
    ASSERT_EQ(::symlink("old.7z", (storage.Path() + "Alpha/link.7z").c_str()), 0);
    ASSERT_EQ(::symlink("folder.7z", (storage.Path() + "Alpha/dirlink.7z").c_str()), 0);
    ASSERT_EQ(::symlink("gone.7z", (storage.Path() + "Alpha/dangling.7z").c_str()), 0);
    ASSERT_EQ(::mkfifo((storage.Path() + "Alpha/fifo.7z").c_str(), 0600), 0);
#endif

    const struct {
        const char* relative;
        bool exists;
    } cases[] = {
        {"Alpha/old.7z", true},
        {"Alpha/folder.7z", false},
        {"Alpha/missing.7z", false},
        {"Alpha", false},
        {"Alpha/old.7z/x", false},
        // A wildcard is part of the name, never a pattern.
        {"Alpha/*.7z", false},
        {"Alpha/old.7?", false},
#ifndef _WIN32
        // Letter case as the file system has it; on Windows it is ignored (see the Windows tests).
        {"Alpha/OLD.7Z", false},
        {"alpha/old.7z", false},
        {"Alpha/link.7z", true},
        {"Alpha/dirlink.7z", false},
        {"Alpha/dangling.7z", false},
        {"Alpha/fifo.7z", false},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(storage.Path() + c.relative), c.exists) << c.relative;
    }
}

TEST(FileSystemTest, ReadWholeFileGivesEveryByteUpToItsLimit) {
    TempFolder storage;
    // The explicit length is needed because the literal holds a NUL: built from the pointer alone,
    // the string would end after "a". The six bytes are a, NUL, b, CR, LF and 0xFF, so text-mode
    // translation or a stop at the NUL would show.
    const std::string bytes("a\0b\r\n\xFF", 6);
    storage.Write("file", bytes);
    storage.Write("empty", "");
    storage.MakeFolder("folder");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((storage.Path() + "fifo").c_str(), 0600), 0);
    // A sparse file that claims 64 GiB: nothing may be allocated for its claim.
    {
        const int fd = ::open((storage.Path() + "sparse").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The shift is done in off_t, since 64 << 30 is 68,719,476,736 and would overflow a 32-bit
        // int.
        ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
        ::close(fd);
    }
#endif
    struct Case {
        std::string name;
        std::size_t limit;
        FileRead result;
        std::string content;
    };
    // The limit is inclusive: the six-byte file is read at a limit of 6 and refused at 5, and an
    // empty file passes even at 0. A refused or failed read is expected to give empty content.
    const std::vector<Case> cases = {
        {"file", kAnyFileSize, FileRead::Done, bytes},
        {"file", bytes.size(), FileRead::Done, bytes},
        {"file", bytes.size() - 1, FileRead::TooLarge, ""},
        {"file", 0, FileRead::TooLarge, ""},
        {"empty", 0, FileRead::Done, ""},
        {"missing", kAnyFileSize, FileRead::Failed, ""},
        {"folder", kAnyFileSize, FileRead::Failed, ""},
#ifndef _WIN32
        // A FIFO must not stall the reader waiting for a writer.
        {"fifo", kAnyFileSize, FileRead::Failed, ""},
        {"sparse", 1024 * 1024, FileRead::TooLarge, ""},
#endif
    };
    for (const Case& c : cases) {
        // Starts non-empty so that a read which fails without clearing its output is caught; the
        // cases that fail expect "".
        std::string content = "stale";
        EXPECT_EQ(ReadWholeFile(storage.Path() + c.name, content, c.limit), c.result)
            << c.name << " " << c.limit;
        EXPECT_EQ(content, c.content) << c.name << " " << c.limit;
    }
}

TEST(FileSystemTest, ReplaceFileContentLeavesNothingBeside) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old");
#ifndef _WIN32
    // A mode set explicitly, so that the check at the end compares with a known value and not with
    // whatever the umask gave.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
#endif

    ASSERT_TRUE(ReplaceFileContent(path, "new content"));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new content");
    // Empty content is a valid replacement and must truncate the file, not be taken for a missing
    // argument.
    ASSERT_TRUE(ReplaceFileContent(path, ""));
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
#ifndef _WIN32
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);
#endif
}

#ifndef _WIN32
// The name beside the file that takes the new content must fit in a folder too.
TEST(FileSystemTest, ReplaceFileContentOfAFileWithTheLongestName) {
    TempFolder storage;
    // 247 letters plus the 8 of ".desktop" make 255 bytes, the usual limit for one name on Linux.
    // A temporary name formed by adding a suffix to this one would be too long to create.
    const std::string name = std::string(247, 'M') + ".desktop";
    const std::string path = storage.Write(name, "old");

    ASSERT_TRUE(ReplaceFileContent(path, "new content"));
    EXPECT_EQ(storage.Read(name), "new content");
    EXPECT_EQ(storage.Listing(), name);
}

TEST(FileSystemTest, ReplaceFileContentThroughALinkUpdatesTheTarget) {
    TempFolder storage;
    storage.Write("shared/real.desktop", "old");
    const std::string link = storage.Path() + "Alpha.desktop";
    ASSERT_EQ(::symlink("shared/real.desktop", link.c_str()), 0);

    ASSERT_TRUE(ReplaceFileContent(link, "new"));
    // Renaming new content over the link itself would leave a regular file here and the shared
    // file unchanged.
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(storage.Read("shared/real.desktop"), "new");
    EXPECT_EQ(storage.Listing("shared"), "real.desktop");
}
#endif

TEST(FileSystemTest, ReplaceFileContentFailsWithoutTouchingTheFile) {
    TempFolder storage;
    const std::string readOnly = storage.Write("ro/Alpha.desktop", "old");
    MakeReadOnly(readOnly);
    storage.MakeFolder("folder.desktop");

    // Read-only counts for the superuser too, whom no permission bit stops otherwise.
    EXPECT_FALSE(ReplaceFileContent(readOnly, "new"));
    EXPECT_EQ(storage.Read("ro/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("ro"), "Alpha.desktop");

    // Replacement needs an existing regular file. The listing below also shows that a failed call
    // did not create the missing one.
    EXPECT_FALSE(ReplaceFileContent(storage.Path() + "missing.desktop", "new"));
    EXPECT_FALSE(ReplaceFileContent(storage.Path() + "folder.desktop", "new"));
#ifdef _WIN32
    EXPECT_EQ(storage.Listing(), "folder.desktop ro");
#else
    // The target "gone" does not exist, so following the link finds nothing to replace; the
    // listing proves that the target is not created either.
    ASSERT_EQ(::symlink("gone", (storage.Path() + "dangling.desktop").c_str()), 0);
    EXPECT_FALSE(ReplaceFileContent(storage.Path() + "dangling.desktop", "new"));
    EXPECT_EQ(storage.Listing(), "dangling.desktop folder.desktop ro");
#endif
}

#ifndef _WIN32
// The output of a command run by the shell, or nothing when it failed.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        // pclose gives the command's exit status. Partial output of a failed command is dropped,
        // so callers can take a non-empty result as success.
        if (::pclose(pipe) != 0) {
            out.clear();
        }
    }
    return out;
}

// A rewrite keeps who may read and write the file: its ACL and its other extended attributes
// go with it, and an ACL that the folder would give a new file does not.
TEST(FileSystemTest, ReplaceFileContentKeepsTheAccessRightsOfTheFile) {
    if (Output("command -v setfacl").empty()) {
        GTEST_SKIP() << "setfacl (Debian's acl) is not installed";
    }
    const struct {
        const char* name;
        const char* fileAcl;    // setfacl -m for the file, or empty
        const char* folderAcl;  // setfacl -d -m for its folder, or empty
    } cases[] = {
        {"an ACL that grants another user write", "u:nobody:rw", ""},
        {"no ACL, in a folder that gives new files one", "", "u:nobody:rwx"},
        {"both", "g:nogroup:r", "u:nobody:rwx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Write("game/entry.desktop", "old");
        // The mode is set before the ACL because chmod on a file with an ACL changes the ACL's
        // mask entry.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const std::string quoted = "'" + path + "'";
        if (*c.fileAcl != '\0') {
            // setfacl prints nothing when it succeeds, so the echo turns success into output that
            // can be told from failure.
            ASSERT_NE(Output("setfacl -m " + std::string(c.fileAcl) + " " + quoted + " && echo ok"),
                      "");
        }
        if (*c.folderAcl != '\0') {
            // A default ACL applies to entries created later. The file was written before it, so
            // the file itself lacks it, while a new file staged in this folder could inherit it.
            ASSERT_NE(Output("setfacl -d -m " + std::string(c.folderAcl) + " '" + folder.Path() +
                             "game' && echo ok"),
                      "");
        }
        // Stores four bytes without a terminating NUL, which is why 4 is the size expected when it
        // is read back.
        ASSERT_EQ(::setxattr(path.c_str(), "user.tag", "kept", 4, 0), 0);
        const std::string aclBefore = Output("getfacl -c " + quoted);
        const mode_t modeBefore = ModeOf(path);
        ASSERT_FALSE(aclBefore.empty());

        const StorageRoot root(folder.Path());
        AnsiString content;
        FileIdentity read;
        // The identity filled in by this read is handed to Stage, tying the replacement to the
        // file whose content was read.
        ASSERT_EQ(root.Read("game/entry.desktop", content, &read, 1024),
                  StorageRoot::ReadResult::Read);
        StagedReplacement staged;
        ASSERT_TRUE(staged.Stage(root, "game/entry.desktop", "new", read));
        ASSERT_TRUE(staged.Commit());

        EXPECT_EQ(folder.Read("game/entry.desktop"), "new");
        EXPECT_EQ(Output("getfacl -c " + quoted), aclBefore);
        EXPECT_EQ(ModeOf(path), modeBefore);
        // Zero-filled so that the four bytes read back are followed by a NUL, which the string
        // comparison needs.
        char tag[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.tag", tag, sizeof tag), 4);
        EXPECT_STREQ(tag, "kept");
    }
}

TEST(FileSystemTest, ReplaceFileContentFailsInAFolderWithoutWritePermission) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, whom a folder's permission bits do not stop";
    }
    TempFolder storage;
    const std::string inLockedFolder = storage.Write("locked/Alpha.desktop", "old");
    // Mode 0555 stops new entries in the folder while the file itself stays writable, so the
    // refusal comes from the folder alone.
    ASSERT_EQ(::chmod((storage.Path() + "locked").c_str(), 0555), 0);

    EXPECT_FALSE(ReplaceFileContent(inLockedFolder, "new"));
    EXPECT_EQ(storage.Read("locked/Alpha.desktop"), "old");
    EXPECT_EQ(storage.Listing("locked"), "Alpha.desktop");
}
#endif

// Staged content is out of sight until it is committed; discarded, or never committed, it
// leaves nothing behind.
TEST(FileSystemTest, StagedReplacementChangesNothingUntilCommitted) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha/Alpha.desktop", "old content");
    {
        StagedReplacement dropped;
        ASSERT_TRUE(dropped.Stage(path, "dropped"));
        EXPECT_TRUE(dropped.Staged());
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old content");
        dropped.Discard();
        EXPECT_FALSE(dropped.Staged());
        EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");

        // Neither committed nor discarded: its destructor at the end of this scope has to remove
        // the staged content, which the listing after the scope checks.
        StagedReplacement forgotten;
        ASSERT_TRUE(forgotten.Stage(path, "forgotten"));
    }
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "old content");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");

    StagedReplacement staged;
    ASSERT_TRUE(staged.Stage(path, "new content"));
    // The move hands over the staged content, so the commit must work from the new object.
    StagedReplacement moved = std::move(staged);
    FolderFlushes flushes;
    ASSERT_TRUE(moved.Commit(&flushes));
    EXPECT_FALSE(moved.Staged());
    flushes.Flush();
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), "new content");
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");

    // A stage that fails says why, as a whole replacement does, and stages nothing.
    MakeReadOnly(path);
    StagedReplacement refused;
    EXPECT_EQ(refused.Stage(path, "refused").cause(), "the file is read-only");
    EXPECT_FALSE(refused.Staged());
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
}

// What a staged file is about to replace is read anew: any change since the content was read,
// in place or by another file taking its name, counts.
TEST(FileSystemTest, StagedReplacementTellsWhetherItsFileStillHoldsTheContent) {
    struct Case {
        const char* name;
        void (*change)(const TempFolder& storage);
        bool holds;
    };
    constexpr const char* kFile = "Alpha/Alpha.desktop";
    // The changes run after staging. "old Content" has the same 11 bytes in length as "old
    // content", so comparing sizes alone would miss it. The lambdas capture nothing, as conversion
    // to a plain function pointer requires; kFile is constexpr, so they can still use it.
    const Case cases[] = {
        {"unchanged", [](const TempFolder&) {}, true},
        {"same size, other bytes", [](const TempFolder& at) { at.Write(kFile, "old Content"); },
         false},
        {"grown", [](const TempFolder& at) { at.Write(kFile, "old content and more"); }, false},
        {"emptied", [](const TempFolder& at) { at.Write(kFile, ""); }, false},
        {"replaced by another file",
         [](const TempFolder& at) {
             fs::rename(at.Write("Alpha/other", "old content!"), at.Path() + kFile);
         },
         false},
        {"removed", [](const TempFolder& at) { fs::remove(at.Path() + kFile); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        const std::string path = storage.Write(kFile, "old content");
        StagedReplacement staged;
        ASSERT_TRUE(staged.Stage(path, "new content"));
        c.change(storage);
        EXPECT_EQ(staged.TargetHolds("old content"), c.holds);
        staged.Discard();
        // With nothing staged the answer is false, even in the unchanged case where the file does
        // still hold the text.
        EXPECT_FALSE(staged.TargetHolds("old content"));
    }
}

// The flushes run beside the renames: however many folders are renamed, more than are ever
// left unflushed at once among them, every file holds its new content, and no staging folder
// is left, the moment Flush returns.
TEST(FileSystemTest, FolderFlushesHaveEveryRenameOnDiskWhenFlushReturns) {
    TempFolder storage;
    constexpr int kFolders = 300;
    // Declared before the flushes that get a pointer to it, so that it is destroyed after them.
    WriterThreads writers(4);
    FolderFlushes flushes(&writers);
    for (int i = 0; i < kFolders; ++i) {
        const std::string name = "Game" + std::to_string(i);
        const std::string path = storage.Write(name + "/" + name + ".desktop", "old " + name);
        // Lives for one round only, so it is gone before Flush is called; what is still to be
        // flushed must not depend on it.
        StagedReplacement staged;
        ASSERT_TRUE(staged.Stage(path, "new " + name));
        ASSERT_TRUE(staged.TargetHolds("old " + name));
        ASSERT_TRUE(staged.Commit(&flushes));
    }
    flushes.Flush();
    for (int i = 0; i < kFolders; ++i) {
        const std::string name = "Game" + std::to_string(i);
        EXPECT_EQ(storage.Read(name + "/" + name + ".desktop"), "new " + name);
        EXPECT_EQ(storage.Listing(name), name + ".desktop");
    }
}

TEST(FileSystemTest, ExecutablePathNamesThisTestProgram) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
#ifdef _WIN32
    // Guards the substr below, which looks for the ":\" after a drive letter, as in "C:\".
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_TRUE(path.ends_with("tarnwick_core_tests.exe")) << path;
#else
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("tarnwick_core_tests"), std::string::npos) << path;
#endif
    EXPECT_TRUE(FileExists(path));
}

}  // namespace
}  // namespace tarnwick
