/*
 * Exercises key lookup and value replacement in desktop entry files, first on text in memory
 * through KeyFileText and ReplaceValues, then on disk through TIniFile. One table of texts feeds
 * both, so the two ways are held to the same bytes. On disk a value goes through WriteString,
 * which only plans it, then optionally Stage, and last UpdateFile, the one step that changes the
 * file. The tests on disk work in a TempFolder, whose listing also shows whether anything was left
 * beside the file.
 */
#include "recovery/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TempFolder.h"
#include "recovery/KeyFileText.h"

namespace tarnwick {
namespace {

// Names are matched exactly, case included. Where the group or the key occurs twice, the tables
// below expect the last one to count.
const std::string kGroup = "Desktop Entry";
const std::string kKey = "Exec";

// One launcher text, shared by the test in memory and the test on disk. Bytes outside the value
// have to come out as they went in, so `after` spells out line endings, blanks and byte order mark
// too.
struct RoundTripCase {
    const char* name;
    std::string before;
    std::string value;  // what ReadString gives
    std::string after;  // the whole file after writing "runner Alpha/new.7z"
};

// Differs from each old value in the table, so a write that did nothing would show. Its 19 bytes
// replace values of equal, smaller and greater length: 19 in the plain case, 0 in the empty one,
// 5000 in the long one.
const std::string kNew = "runner Alpha/new.7z";

std::vector<RoundTripCase> RoundTripCases() {
    // The CR of a CR LF belongs to the line ending and not to the value, and so does a CR that
    // ends the text: "Exec=old\r" reads as "old". A CR amid a line is plain text. Blanks before
    // the value are skipped on reading and kept on writing. The values of 2047 and 5000 bytes have
    // to come back at full length.
    return {
        {"plain", "[Desktop Entry]\nName=A\nExec=runner Alpha/old.7z\nType=Application\n",
         "runner Alpha/old.7z", "[Desktop Entry]\nName=A\nExec=" + kNew + "\nType=Application\n"},
        {"crlf", "[Desktop Entry]\r\nExec=runner Alpha/old.7z\r\nName=A\r\n", "runner Alpha/old.7z",
         "[Desktop Entry]\r\nExec=" + kNew + "\r\nName=A\r\n"},
        {"mixed line endings", "[Desktop Entry]\r\nName=A\nExec=old\r\nType=X\n", "old",
         "[Desktop Entry]\r\nName=A\nExec=" + kNew + "\r\nType=X\n"},
        {"stray cr inside a line", "[Desktop Entry]\nName=A\rB\nExec=old\n", "old",
         "[Desktop Entry]\nName=A\rB\nExec=" + kNew + "\n"},
        {"byte order mark", "\xEF\xBB\xBF[Desktop Entry]\nExec=old\n", "old",
         "\xEF\xBB\xBF[Desktop Entry]\nExec=" + kNew + "\n"},
        {"no final newline", "[Desktop Entry]\nExec=old", "old", "[Desktop Entry]\nExec=" + kNew},
        {"no final newline after crlf", "[Desktop Entry]\r\nExec=old\r", "old",
         "[Desktop Entry]\r\nExec=" + kNew + "\r"},
        {"blanks around equals", "[Desktop Entry]\nExec \t=  old --x\n", "old --x",
         "[Desktop Entry]\nExec \t=  " + kNew + "\n"},
        {"empty value", "[Desktop Entry]\nExec=\n", "", "[Desktop Entry]\nExec=" + kNew + "\n"},
        {"comments and blank lines",
         "# head\n\n[Desktop Entry]\n# Exec=commented\n\nExec=old\n\n# tail\n", "old",
         "# head\n\n[Desktop Entry]\n# Exec=commented\n\nExec=" + kNew + "\n\n# tail\n"},
        {"quotes are kept", "[Desktop Entry]\nExec=\"runner\" 'x'\n", "\"runner\" 'x'",
         "[Desktop Entry]\nExec=" + kNew + "\n"},
        {"last of two exec keys", "[Desktop Entry]\nExec=first\nExec=second\n", "second",
         "[Desktop Entry]\nExec=first\nExec=" + kNew + "\n"},
        {"tryexec and localized exec are other keys",
         "[Desktop Entry]\nTryExec=runner\nExec[de]=de\nexec=lower\nExec=old\n", "old",
         "[Desktop Entry]\nTryExec=runner\nExec[de]=de\nexec=lower\nExec=" + kNew + "\n"},
        {"exec of an action group stays",
         "[Desktop Action Big]\nExec=action\n[Desktop Entry]\nExec=old\n"
         "[Desktop Action Small]\nExec=other\n",
         "old",
         "[Desktop Action Big]\nExec=action\n[Desktop Entry]\nExec=" + kNew +
             "\n[Desktop Action Small]\nExec=other\n"},
        {"last of two desktop entry groups",
         "[Desktop Entry]\nExec=one\n[Desktop Entry]\nExec=two\n[Desktop Action X]\nExec=three\n",
         "two",
         "[Desktop Entry]\nExec=one\n[Desktop Entry]\nExec=" + kNew +
             "\n[Desktop Action X]\nExec=three\n"},
        {"non utf-8 bytes pass through", "[Desktop Entry]\nName=\xE4\xF6\nExec=run \xFF\xFE\n",
         "run \xFF\xFE", "[Desktop Entry]\nName=\xE4\xF6\nExec=" + kNew + "\n"},
        {"long value", "[Desktop Entry]\nExec=" + std::string(5000, 'x') + "\nName=A\n",
         std::string(5000, 'x'), "[Desktop Entry]\nExec=" + kNew + "\nName=A\n"},
        {"value of exactly 2047 characters", "[Desktop Entry]\nExec=" + std::string(2047, 'y'),
         std::string(2047, 'y'), "[Desktop Entry]\nExec=" + kNew},
    };
}

// The value search and splice on the text in memory, as the file access does them.
TEST(IniFileTest, ValueSearchInMemoryFindsTheValueAndTheSpliceChangesOnlyItsBytes) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        // The KeyFileText is a temporary, gone after this statement. What is used of the found
        // line afterwards are offsets that count from the start of c.before.
        const std::optional<KeyLine> line = KeyFileText(c.before).Find(kGroup, kKey);
        ASSERT_TRUE(line.has_value());
        // The value is the half-open byte range from valueBegin to valueEnd. For "[Desktop
        // Entry]\nExec=\n" the header line takes bytes 0 to 15 and "Exec=" 16 to 20, so both
        // offsets are 21: an empty value still has a place to write to.
        EXPECT_EQ(c.before.substr(line->valueBegin, line->valueEnd - line->valueBegin), c.value);
        EXPECT_EQ(ReplaceValues(c.before, {{*line, kNew}}), c.after);
    }
}

// Every key line, with the group it stands in: what a repair looks through for Exec lines. Blanks
// after the value belong to it, as the desktop reads it.
TEST(IniFileTest, LayoutListsEveryKeyLineWithItsGroup) {
    // Holds the lines a listing could get wrong: a key before the first group and a commented key,
    // which are both left out, a header with blanks around it, which still counts, and a second
    // [Desktop Entry], which gets an index of its own (2) instead of joining group 0.
    const std::string text =
        "\xEF\xBB\xBF# head\nName=before any group\n[Desktop Entry]\r\nExec = one \r\n"
        "Exec=two\n#Exec=comment\n[Desktop Action Big]\nExec=three\n  [Desktop Entry]  \nExec=\n";
    const KeyFileText layout(text);
    EXPECT_EQ(layout.groups, (std::vector<std::string_view>{"Desktop Entry", "Desktop Action Big",
                                                            "Desktop Entry"}));
    std::vector<std::string> seen;
    for (const KeyLine& line : layout.keys) {
        seen.push_back(std::to_string(line.group) + " " + std::string(line.key) + "=" +
                       text.substr(line.valueBegin, line.valueEnd - line.valueBegin));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"0 Exec=one ", "0 Exec=two", "1 Exec=three", "2 Exec="}));
    // Several values at once, each in place.
    const std::string edited =
        ReplaceValues(text, {{layout.keys[2], "3"}, {layout.keys[0], "1"}, {layout.keys[3], "4"}});
    EXPECT_EQ(
        edited,
        "\xEF\xBB\xBF# head\nName=before any group\n[Desktop Entry]\r\nExec = 1\r\n"
        "Exec=two\n#Exec=comment\n[Desktop Action Big]\nExec=3\n  [Desktop Entry]  \nExec=4\n");
}

TEST(IniFileTest, ReadThenWriteChangesOnlyTheValueBytes) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        const std::string path = storage.Write("Alpha.desktop", c.before);
        TIniFile file(path);
        EXPECT_EQ(file.ReadString(kGroup, kKey, "default"), c.value);
        file.WriteString(kGroup, kKey, kNew);
        // Planned, not yet written: the value reads back, the file is as it was.
        EXPECT_EQ(file.ReadString(kGroup, kKey, ""), kNew);
        EXPECT_EQ(storage.Read("Alpha.desktop"), c.before);
        const Status written = file.UpdateFile();
        EXPECT_TRUE(written.ok()) << written.cause();
        EXPECT_EQ(storage.Read("Alpha.desktop"), c.after);
        // A new object has no planned values, so this reads what really reached the disk.
        EXPECT_EQ(TIniFile(path).ReadString(kGroup, kKey, ""), kNew);
        EXPECT_EQ(storage.Listing(), "Alpha.desktop");
    }
}

struct MissingCase {
    const char* name;
    std::string content;
};

// Read gives the default; write raises and adds nothing, since a launcher is never made up.
TEST(IniFileTest, MissingGroupOrKeyReadsTheDefaultAndRefusesTheWrite) {
    // The binary case gives its length because a plain C string would end at the first NUL, after
    // 4 bytes. Its 20 bytes stop within the group name, before any closing bracket. The literal is
    // split after \x7F since the E of "ELF" would otherwise be read as another hex digit.
    const MissingCase cases[] = {
        {"empty file", ""},
        {"no group", "Exec=old\n"},
        {"group without exec", "[Desktop Entry]\nName=A\nTryExec=old\n"},
        {"exec only in an action group", "[Desktop Entry]\nName=A\n[Desktop Action X]\nExec=a\n"},
        {"group name differs in case", "[desktop entry]\nExec=old\n"},
        {"key differs in case", "[Desktop Entry]\nEXEC=old\n"},
        {"commented key", "[Desktop Entry]\n#Exec=old\n"},
        {"key without equals", "[Desktop Entry]\nExec old\n"},
        {"binary", std::string("\x7F"
                               "ELF\0\0\x01[Desktop Entry\n",
                               20)},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        const std::string path = storage.Write("Alpha.desktop", c.content);
        TIniFile file(path);
        EXPECT_FALSE(KeyFileText(c.content).Find(kGroup, kKey).has_value());
        EXPECT_EQ(file.ReadString(kGroup, kKey, "default"), "default");
        // The refusal comes at the write already, with no UpdateFile needed, so a caller learns of
        // the missing line before anything is staged.
        EXPECT_THROW(file.WriteString(kGroup, kKey, kNew), EIniFileException);
        EXPECT_EQ(storage.Read("Alpha.desktop"), c.content);
    }
}

TEST(IniFileTest, UnreadableOrMissingFileReadsTheDefault) {
    TempFolder storage;
    TIniFile missing(storage.Path() + "missing.desktop");
    EXPECT_EQ(missing.ReadString(kGroup, kKey, "default"), "default");
    storage.MakeFolder("folder.desktop");
    // A folder exists under its name but has no text to read; it must end in the default like a
    // missing file, without an exception.
    TIniFile folder(storage.Path() + "folder.desktop");
    EXPECT_EQ(folder.ReadString(kGroup, kKey, ""), "");
}

TEST(IniFileTest, FailedUpdateTellsTheFileNameAndItsCauseAndKeepsTheFile) {
    TempFolder storage;
    const std::string content = "[Desktop Entry]\nExec=runner Alpha/old.7z\n";
    const std::string path = storage.Write("Alpha/Alpha.desktop", content);
    // No write permission at all; on Windows the read-only attribute.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);

    TIniFile file(path);
    // Planning a value does not touch the file, so the missing permission shows only in the Status
    // of UpdateFile.
    file.WriteString(kGroup, kKey, kNew);
    const Status written = file.UpdateFile();
    EXPECT_FALSE(written);
    EXPECT_EQ(WriteFailureMessage(file.FileName(), written.cause()),
              "Unable to write to " + path + ": the file is read-only");
    EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), content);
    EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
}

TEST(IniFileTest, ValueWithALineBreakIsRefused) {
    TempFolder storage;
    const std::string content = "[Desktop Entry]\nExec=old\n";
    const std::string path = storage.Write("Alpha.desktop", content);
    TIniFile file(path);
    // Written as it is, this value would end the Exec line and add a Type line of its own. A lone
    // CR is refused as well, though the reader takes one amid a line as text.
    EXPECT_THROW(file.WriteString(kGroup, kKey, "a\nType=Evil"), EIniFileException);
    EXPECT_THROW(file.WriteString(kGroup, kKey, "a\rb"), EIniFileException);
    EXPECT_EQ(storage.Read("Alpha.desktop"), content);
}

#ifndef _WIN32
TEST(IniFileTest, WriteKeepsModeAndLinks) {
    TempFolder storage;
    const std::string target = storage.Write("shared/Alpha.desktop", "[Desktop Entry]\nExec=old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = storage.Path() + "Alpha.desktop";
    // The link's target is relative and therefore resolved from the folder the link is in, not
    // from the working directory.
    ASSERT_EQ(::symlink("shared/Alpha.desktop", link.c_str()), 0);

    TIniFile file(link);
    file.WriteString(kGroup, kKey, kNew);
    ASSERT_TRUE(file.UpdateFile());

    // lstat looks at the link itself and stat at the file behind it. Replacing the path that was
    // opened would turn the link into a regular file, and a newly made file would not have mode
    // 0640 by itself. The mask 07777 strips the file type bits that st_mode also carries.
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(storage.Read("shared/Alpha.desktop"), "[Desktop Entry]\nExec=" + kNew + "\n");
}

#endif

TEST(IniFileTest, CreateAndDestroyWithoutWritingLeavesTheFile) {
    TempFolder storage;
    const std::string content = "[Desktop Entry]\r\nExec = old \r\n";
    const std::string path = storage.Write("Alpha.desktop", content);
    const auto written = std::filesystem::last_write_time(path);
#ifndef _WIN32
    // The inode is kept because equal content and an equal time do not rule out that the file was
    // replaced by a copy; a new file would have another inode.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
#endif
    {
        TIniFile file(path);
        EXPECT_EQ(file.ReadString(kGroup, kKey, ""), "old ");
    }
    EXPECT_EQ(storage.Read("Alpha.desktop"), content);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
#ifndef _WIN32
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
#endif
}

// What is written only reaches the file through UpdateFile: a rewrite that is dropped (its
// journal line could not be written, the pass stopped) leaves the file and its folder untouched.
TEST(IniFileTest, PlannedValuesThatAreNotUpdatedNeverReachTheFile) {
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "planned");
        TempFolder storage;
        const std::string content = "[Desktop Entry]\nExec=runner Alpha/old.7z\n";
        const std::string path = storage.Write("Alpha/Alpha.desktop", content);
        {
            // The inner block ends the object's life before the checks. In the staged round its
            // destructor therefore has to clear away whatever Stage put down, and must not write
            // the plan out.
            TIniFile file(path);
            file.WriteString(kGroup, kKey, kNew);
            if (staged) {
                ASSERT_TRUE(file.Stage());
            }
        }
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), content);
        EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
    }
}

// An edit someone else made between the read and the update is kept, whether it came before
// the new content was staged or after.
TEST(IniFileTest, UpdateKeepsAnEditMadeSinceTheRead) {
    // `change` plays the other program and gets the full path. stageFirst decides whether it
    // strikes before or after the new content was prepared, since the comparison with what was
    // read has to hold up to the update itself.
    const struct {
        const char* name;
        bool stageFirst;
        std::function<void(const std::string& file)> change;
    } cases[] = {
        {"appended", false,
         [](const std::string& f) { std::ofstream(f, std::ios::app) << "X=1\n"; }},
        {"appended after staging", true,
         [](const std::string& f) { std::ofstream(f, std::ios::app) << "X=1\n"; }},
        {"same bytes, another file", false,
         [](const std::string& f) {
             // Leaves the very same bytes under the name, but in another file, so comparing
             // content or length alone would miss it. The rename also takes the ".new" name away,
             // which the listing below relies on.
             std::ofstream(f + ".new", std::ios::binary) << "[Desktop Entry]\nExec=old\n";
             std::filesystem::rename(f + ".new", f);
         }},
        {"same length, other bytes, after staging", true,
         [](const std::string& f) {
             // Opening with both in and out does not truncate, so "#" overwrites only the "[" at
             // offset 0. The file stays at 25 bytes, and its length alone gives nothing away.
             std::ofstream(f, std::ios::binary | std::ios::in | std::ios::out) << "#";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder storage;
        const std::string path =
            storage.Write("Alpha/Alpha.desktop", "[Desktop Entry]\nExec=old\n");
        TIniFile file(path);
        file.WriteString(kGroup, kKey, kNew);
        if (c.stageFirst) {
            ASSERT_TRUE(file.Stage());
        }
        c.change(path);
        const std::string edited = storage.Read("Alpha/Alpha.desktop");
        EXPECT_FALSE(file.StillAsRead());
        const Status written = file.UpdateFile();
        EXPECT_FALSE(written);
        // The kind sets this failure apart from others such as a read-only file, and the edited
        // bytes must stay as they are.
        EXPECT_TRUE(written.Is(FailureKind::ChangedMeanwhile));
        EXPECT_EQ(storage.Read("Alpha/Alpha.desktop"), edited);
        EXPECT_EQ(storage.Listing("Alpha"), "Alpha.desktop");
    }
}

// Every line of a key comes with its group; each takes its own value in the one update, and the
// line read by name is the one the desktop launches.
TEST(IniFileTest, EveryLineOfAKeyIsReadAndEachWrittenInOneUpdate) {
    TempFolder storage;
    const std::string path = storage.Write(
        "Alpha.desktop",
        "[Desktop Entry]\nExec=one\nName=A\nExec = two\n[Desktop Action Big]\nExec=three\n");
    TIniFile file(path);
    std::vector<std::string> seen;
    for (const IniValue& line : file.ReadValues("Exec")) {
        seen.push_back(std::string(line.group) + ": " + line.value);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Desktop Entry: one", "Desktop Entry: two",
                                              "Desktop Action Big: three"}));
    EXPECT_EQ(file.ReadString(kGroup, kKey, ""), "two");
    const std::vector<IniValue> lines = file.ReadValues("Exec");
    // An IniValue names one particular line, which group and key cannot do here, as they reach
    // only "two". The later line is written first, and lines[1] must stay usable after that.
    // lines[0] is not written, so "one" stays in the file.
    file.WriteString(lines[2], "3");
    file.WriteString(lines[1], "2");
    EXPECT_EQ(file.ReadString(kGroup, kKey, ""), "2");
    EXPECT_TRUE(file.Modified());
    ASSERT_TRUE(file.UpdateFile());
    EXPECT_EQ(storage.Read("Alpha.desktop"),
              "[Desktop Entry]\nExec=one\nName=A\nExec = 2\n[Desktop Action Big]\nExec=3\n");
}

// The same value written back is no change: nothing is written.
TEST(IniFileTest, WritingTheValueThereIsNoChange) {
    TempFolder storage;
    const std::string path = storage.Write("Alpha.desktop", "[Desktop Entry]\nExec=old\n");
    const auto written = std::filesystem::last_write_time(path);
    TIniFile file(path);
    file.WriteString(kGroup, kKey, "old");
    EXPECT_FALSE(file.Modified());
    // With nothing planned the update still reports success, but it must not stage or replace
    // anything, or the file's time would change for no reason.
    EXPECT_TRUE(file.UpdateFile());
    EXPECT_FALSE(file.Staged());
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

#ifndef _WIN32
// A file of the storage is looked up beneath it: through a link that leads out it is neither read
// nor written.
TEST(IniFileTest, FileBeyondALinkOutOfTheStorageIsNotRead) {
    TempFolder storage;
    TempFolder outside;
    outside.Write("Alpha/Alpha.desktop", "[Desktop Entry]\nExec=old\n");
    const std::string link = storage.Path() + "Alpha";
    ASSERT_EQ(::symlink((outside.Path() + "Alpha").c_str(), link.c_str()), 0);
    const StorageRoot root(storage.Path());
    // The path is given relative to the root and leads over the link. Ordinary lookup would find
    // the file, so ReadState has to tell Outside rather than a missing file.
    TIniFile file(root, "Alpha/Alpha.desktop");
    EXPECT_EQ(file.ReadState(), StorageRoot::ReadResult::Outside);
    EXPECT_EQ(file.ReadString(kGroup, kKey, "default"), "default");
    EXPECT_THROW(file.WriteString(kGroup, kKey, kNew), EIniFileException);
    EXPECT_EQ(outside.Read("Alpha/Alpha.desktop"), "[Desktop Entry]\nExec=old\n");
}
#endif

#ifndef _WIN32
// desktop-file-validate is a program of the Linux desktop.
int Validate(const std::string& path) {
    // Gives the raw status of std::system, which is only compared with another one, so it is not
    // taken apart. The single quotes keep a path with blanks one argument.
    return std::system(
        (std::string(DESKTOP_FILE_VALIDATE) + " '" + path + "' >/dev/null 2>&1").c_str());
}

// Reads in binary so that line endings stay as they are. A file that cannot be opened gives an
// empty string, which the caller asserts against.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_FIXTURES) + "/desktop/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Real launchers from Debian packages: after a rewrite of Exec, desktop-file-validate judges each
// as before, and only the Exec line of the main group differs.
TEST(IniFileTest, RealDesktopEntryFilesStayValid) {
    if (std::string(DESKTOP_FILE_VALIDATE).empty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    for (const char* name : {"vim.desktop", "display-im6.q16.desktop", "python3.11.desktop",
                             "game-with-actions.desktop"}) {
        SCOPED_TRACE(name);
        const std::string original = ReadFixture(name);
        ASSERT_FALSE(original.empty());
        TempFolder storage;
        const std::string copy = storage.Write(name, original);
        // The verdict need not be a success: a launcher the validator objects to must get the same
        // answer after the rewrite.
        const int verdict = Validate(copy);

        TIniFile file(copy);
        const std::string value = file.ReadString(kGroup, kKey, "");
        ASSERT_FALSE(value.empty());
        file.WriteString(kGroup, kKey, value + " --extra");
        ASSERT_TRUE(file.UpdateFile());

        std::string expected = original;
        const std::size_t line = expected.find("\nExec=" + value + "\n");
        // Without this stop a miss would go unnoticed: npos + 6 wraps around to 5, and the text
        // would be inserted near the start.
        ASSERT_NE(line, std::string::npos);
        // `line` is the line break before the key, and "\nExec=" has 6 characters, so with a value
        // of 10 bytes the insertion point is line + 16, right behind the value.
        expected.insert(line + 6 + value.size(), " --extra");
        EXPECT_EQ(storage.Read(name), expected);
        EXPECT_EQ(Validate(copy), verdict);
    }
}

#endif

}  // namespace
}  // namespace tarnwick
