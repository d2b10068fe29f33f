// Storages that no one would make on purpose: odd names, huge and binary files, links that lead
// nowhere or in circles, a great many folders. tarnwick-cli must end by itself, and change only
// the desktop entry files that it reports rewritten, in the way it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"

namespace {

using std::chrono::milliseconds;

// Far more than any of these passes needs; reaching it means the pass hangs.
constexpr milliseconds kHangLimit(240000);

std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\nIcon=game\n";
}

struct HostileFolder {
    std::string folder;
    std::string exec;     // of the desktop entry file; empty: the test writes that file itself
    std::string archive;  // created in the folder, when not empty
    std::string newExec;  // the Exec value after the pass; empty: the file must not change
};

// `content` with the value of its first Exec line replaced by `exec`.
std::string WithExec(std::string content, const std::string& exec) {
    const std::size_t value = content.find("\nExec=") + 6;
    return content.replace(value, content.find('\n', value) - value, exec);
}

TEST(HostileStorageTest, OddNamesAndFilesNeverCrashHangOrWriteWhatTheyShouldNot) {
    TempFolder storage;
    const std::string m247(247, 'M');
    const std::string l251(251, 'L');
    const std::string longArchive = std::string(252, 'a') + ".7z";
    const std::vector<HostileFolder> folders = {
        {"Blank Name", "runner \"Blank Name/old.7z\"", "new one.7z",
         "runner \"Blank Name/new one.7z\""},
        {"Quote\"Name", "runner Quote\"Name/old.7z", "new.7z", ""},
        {"It's", "runner \"It's/old.7z\"", "new.7z", "runner \"It's/new.7z\""},
        // A lone "%" is no field code the desktop knows: where the path ends is in doubt.
        {"100% Fun", "runner \"100% Fun/old.7z\" --x", "new 100%.7z", ""},
        {"100% Spelled", "runner \"100%% Spelled/old.7z\" --x", "new 100%.7z",
         "runner \"100%% Spelled/new 100%%.7z\" --x"},
        // The desktop runs no shell: "$HOME" is the folder's name, as it stands.
        {"$HOME", "runner $HOME/old.7z", "new.7z", "runner $HOME/new.7z"},
        {"Line\nBreak", "runner Line/old.7z", "new.7z", ""},
        // A name that is not UTF-8 would make the desktop refuse the whole file.
        {"Caf\xE9", "runner Caf\xE9/old.7z", "n\xFF\xFE.7z", ""},
        {l251 + ".bin", "", "new.7z", ""},  // its desktop entry file's name is too long to exist
        {m247, "runner " + m247 + "/old.7z", "new.7z", "runner " + m247 + "/new.7z"},
        {"LongArchive", "runner LongArchive/old.7z", longArchive,
         "runner LongArchive/" + longArchive},
        {"Archive Line", "runner \"Archive Line/old.7z\"", "new\nline.7z", ""},
        {"Cycle", "runner Cycle/old.7z", "new.7z", "runner Cycle/new.7z"},
        {"Huge", "", "new.7z", "runner Huge/new.7z --full"},
        {"HugeExec", "", "new.7z", ""},
        {"Binary", "", "new.7z", ""},
        {"LoopEntry", "", "new.7z", ""},
        {"Dangling", "", "new.7z", ""},
        {"Fifo", "", "new.7z", ""},
        {"DirEntry", "", "new.7z", ""},
        {"LoopArchive", "runner LoopArchive/old.7z", "", ""},
    };
    for (const HostileFolder& f : folders) {
        storage.MakeFolder(f.folder);
        if (!f.exec.empty()) {
            storage.Write(f.folder + "/" + f.folder.substr(0, f.folder.rfind('.')) + ".desktop",
                          Entry(f.exec));
        }
        if (!f.archive.empty()) {
            storage.Write(f.folder + "/" + f.archive, "");
        }
    }
    const std::string root = storage.Path();
    // Keys after the Exec line up to just below the largest file that is read (1 MiB), all of
    // which must come through the rewrite.
    std::string huge = Entry("runner Huge/old.7z --full");
    for (int i = 0; huge.size() < 1'040'000; ++i) {
        huge += "X-Filler-" + std::to_string(i) + "=" + std::string(100, 'f') + "\n";
    }
    storage.Write("Huge/Huge.desktop", huge);
    // A 1 MB Exec value, one quoted run of blank-separated words after the folder name.
    std::string words;
    while (words.size() < 1'000'000) {
        words += "word ";
    }
    storage.Write("HugeExec/HugeExec.desktop", Entry("runner \"HugeExec/" + words + "\""));
    std::mt19937 random(7);
    std::string binary;
    for (int i = 0; i < 65536; ++i) {
        binary += static_cast<char>(random() % 256);
    }
    storage.Write("Binary/Binary.desktop", binary);
    ASSERT_EQ(::symlink("LoopEntry.desktop", (root + "LoopEntry/LoopEntry.desktop").c_str()), 0);
    ASSERT_EQ(::symlink("gone/Dangling.desktop", (root + "Dangling/Dangling.desktop").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "Fifo/Fifo.desktop").c_str(), 0644), 0);
    storage.MakeFolder("DirEntry/DirEntry.desktop");
    ASSERT_EQ(::symlink("..", (root + "Cycle/back").c_str()), 0);
    ASSERT_EQ(::symlink("new.7z", (root + "LoopArchive/new.7z").c_str()), 0);
    ASSERT_EQ(::symlink("Loop", (root + "Loop").c_str()), 0);
    ASSERT_EQ(::symlink("Cycle", (root + "CycleLink").c_str()), 0);

    const TreeSnapshot before(root);
    ChildProcess pass(TARNWICK_CLI, {root});
    ASSERT_TRUE(pass.Wait(kHangLimit)) << "the pass did not end";
    EXPECT_EQ(pass.TermSignal(), 0);
    EXPECT_EQ(pass.ExitStatus(), 0) << pass.Err();
    EXPECT_EQ(pass.Err(), "");

    const TreeSnapshot after(root);
    std::vector<std::string> expected;
    for (const HostileFolder& f : folders) {
        if (f.newExec.empty()) {
            continue;
        }
        const std::string entry = f.folder + "/" + f.folder + ".desktop";
        expected.push_back("~" + entry);
        EXPECT_EQ(after.Entries().at(entry).content,
                  WithExec(before.Entries().at(entry).content, f.newExec))
            << f.folder;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(before.Differences(after), expected);

    const std::string& out = pass.Out();
    for (const std::string& line : std::vector<std::string>{
             "  path entry in Exec value not recognised: \"runner \"100% Fun/old.7z\" --x\"",
             "  game archive name cannot be written safely: \"Caf\xE9/n\xFF\xFE.7z\"",
             "  game archive name cannot be written safely: \"Archive Line/new\\x0aline.7z\"",
             "  path entry in Exec value not recognised: \"runner Quote\"Name/old.7z\"",
             "  desktop entry not found: \"LoopEntry/LoopEntry.desktop\"",
             "  desktop entry not found: \"Dangling/Dangling.desktop\"",
             "  desktop entry not found: \"Fifo/Fifo.desktop\"",
             "  desktop entry not found: \"DirEntry/DirEntry.desktop\"",
             "Processing \"CycleLink\"...",
             "  desktop entry not found: \"" + l251 + ".bin/" + l251 + ".desktop\"",
         }) {
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(out.find("Processing \"Loop\""), std::string::npos);
    EXPECT_TRUE(out.ends_with("path(es) recovered\n"))
        << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
}

TEST(HostileStorageTest, HundredThousandEmptyFolders) {
    // On a tmpfs where the system lets the test mount one: removing 100,000 folders from a
    // journalled disk takes longer than the pass itself.
    const TmpfsMount tmpfs("size=256m");
    const TempFolder disk;
    const std::string root = tmpfs.Mounted() ? tmpfs.Path() : disk.Path();
    constexpr int kFolders = 100000;
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_EQ(::mkdir((root + "f" + std::to_string(i)).c_str(), 0755), 0);
    }
    ChildProcess pass(TARNWICK_CLI, {root});
    ASSERT_TRUE(pass.Wait(kHangLimit)) << "the pass did not end";
    EXPECT_EQ(pass.ExitStatus(), 0) << pass.Err();
    const std::string& out = pass.Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * kFolders + 1);
    EXPECT_NE(
        out.find(
            "Processing \"f99999\"...\n  desktop entry not found: \"f99999/f99999.desktop\"\n"),
        std::string::npos);
    EXPECT_TRUE(out.ends_with("\nNothing to recover\n"));
    EXPECT_EQ(TreeSnapshot(root).Entries().size(), static_cast<std::size_t>(kFolders));
}

}  // namespace
