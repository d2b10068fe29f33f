// A pass with many jobs reads and stages ahead of the folder in turn. Whatever it meets, what it
// tells and what it leaves on disk must be exactly what the pass that does one folder after the
// other tells and leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "JournalFiles.h"
#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "TmpfsMount.h"
#include "TreeSnapshot.h"
#include "recovery/ActivityLogSink.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"
#include "recovery/RecoveryPass.h"
#include "recovery/Undo.h"
#include "recovery/UndoSink.h"
#include "text/Exception.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// True when some path of the tree lies in the hidden folder where new content is staged.
bool AnythingStaged(const TreeSnapshot& tree) {
    for (const auto& [path, entry] : tree.Entries()) {
        if (path.find(".tarnwick-replace") != std::string::npos ||
            path.find(".tarnwick-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What one run of tarnwick-cli gave, with the storage's own path written as "<root>/" so that
// runs over two copies compare.
struct CliRun {
    int status;
    std::string out;
    std::string err;
    bool operator==(const CliRun&) const = default;
};

void PrintTo(const CliRun& run, std::ostream* os) {
    *os << "status " << run.status << "\n" << run.out << "\n-- stderr --\n" << run.err;
}

CliRun RunCli(const std::string& root, int jobs, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--jobs=" + std::to_string(jobs)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(root);
    ChildProcess pass(TARNWICK_CLI, arguments);
    EXPECT_TRUE(pass.Wait(milliseconds(120000))) << "the pass did not end";
    return CliRun{pass.ExitStatus(), ReplaceAll(pass.Out(), root, "<root>/"),
                  ReplaceAll(pass.Err(), root, "<root>/")};
}

// A random games storage: folder names with blanks, dots and non-ASCII letters; Exec values
// with the path plain, quoted, with arguments or none, repeated in action groups or naming
// another file; CRLF line ends; stale paths with and without archives; archive names that
// cannot be written; files without desktop entry; files that may not be written.
void MakeStorage(const std::string& root, std::mt19937& random) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const stems[] = {"Game ", "game-", "\xC3\x84rger ", "Arena.Gold", "Super Bros. "};
    const int folders = 30 + pick(50);
    for (int i = 0; i < folders; ++i) {
        // Appended to a named string: GCC's -O3 takes "literal" + temporary for an overlapping
        // copy.
        std::string folder = stems[pick(5)];
        folder += std::to_string(i);
        const std::string dir = root + folder + "/";
        fs::create_directories(dir);
        const int shape = pick(10);
        if (shape == 0) {
            continue;  // no desktop entry file
        }
        const bool quoted = folder.find(' ') != std::string::npos || pick(3) == 0;
        std::string archive = "v";
        if (pick(6) == 0) {
            archive = "v2 $pecial.7z";
        } else {
            archive += std::to_string(i);
            archive += ".7z";
        }
        const bool present = shape == 1;   // the Exec path names an existing file
        const bool archived = shape != 2;  // a stale path has an archive to point at
        const std::string target = folder + "/" + (present ? archive : "old.7z");
        const std::string token = quoted ? "\"" + target + "\"" : target;
        if (present || archived) {
            WriteFile(dir + archive, "");
        }
        if (pick(4) == 0) {
            WriteFile(dir + "readme.txt", "not an archive");
        }
        std::string exec;
        switch (pick(4)) {
            case 0:
                exec = "runner " + token;
                break;
            case 1:
                exec = "runner " + token + " --full";
                break;
            case 2:
                exec = token;
                break;
            default:
                exec = shape == 3 ? "runner --menu" : "env A=1 runner " + token + " -x";
                break;
        }
        std::string text = "[Desktop Entry]\nType=Application\nName=" + folder + "\nExec=" + exec +
                           "\nActions=One;Two;\n";
        if (pick(2) == 0) {
            text += "\n[Desktop Action One]\nName=Window\nExec=runner " + token + " --window\n";
        }
        if (pick(3) == 0) {
            text += "\n[Desktop Action Two]\nName=Disc 2\nExec=runner " + folder + "/disc2.7z\n";
        }
        if (pick(4) == 0) {
            text = ReplaceAll(text, "\n", "\r\n");
        }
        const std::string entry = dir + fs::path(folder).replace_extension(".desktop").string();
        WriteFile(entry, text);
        if (pick(12) == 0) {
            ::chmod(entry.c_str(), 0444);
        }
    }
}

TEST(ParallelPassTest, ManyJobsTellAndLeaveExactlyWhatOneJobDoes) {
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"--keep-going"}, {"--dry-run"}, {"--format=json", "--keep-going"}, {"--format=json"}};
    std::mt19937 random(20261216);
    for (int round = 0; round < 15; ++round) {
        const std::vector<std::string>& options = optionSets[round % optionSets.size()];
        SCOPED_TRACE("round " + std::to_string(round));
        const TempFolder work;
        const std::string one = work.Path() + "one/";
        const std::string many = work.Path() + "many/";
        // Made twice from the same numbers rather than copied, so that both list alike on any
        // file system.
        std::mt19937 again = random;
        MakeStorage(one, random);
        MakeStorage(many, again);
        ASSERT_EQ(TreeSnapshot(one).Entries(), TreeSnapshot(many).Entries());

        const CliRun reference = RunCli(one, 1, options);
        EXPECT_EQ(RunCli(many, 8, options), reference);
        const TreeSnapshot after(many);
        EXPECT_EQ(after.Entries(), TreeSnapshot(one).Entries());
        EXPECT_FALSE(AnythingStaged(after));
    }
}

std::string Stale(const std::string& folder, const std::string& padding = "") {
    return "[Desktop Entry]\nName=" + folder + "\nComment=" + padding + "\nExec=runner " + folder +
           "/old.7z\n";
}

// The listing's order is the file system's: the pass's own log tells which folders came first.
std::vector<std::string> FoldersInPassOrder(const std::string& out) {
    std::vector<std::string> folders;
    for (std::size_t at = out.find("Processing \""); at != std::string::npos;
         at = out.find("Processing \"", at + 1)) {
        const std::size_t begin = at + 12;
        folders.push_back(out.substr(begin, out.find('"', begin) - begin));
    }
    return folders;
}

// A write that fails at one folder ends the pass there: no later folder's file has changed,
// nothing staged for them is left, and the log is the one-job pass's.
TEST(ParallelPassTest, FailedWriteEndsThePassWhereOneJobEndsIt) {
    constexpr int kFolders = 40;
    const auto build = [&](const std::string& root, const std::string& big) {
        for (int i = 0; i < kFolders; ++i) {
            const std::string folder = "game-" + std::to_string(100 + i);
            WriteFile(root + folder + "/" + folder + ".desktop",
                      Stale(folder, folder == big ? std::string(64 * 1024, 'x') : ""));
            WriteFile(root + folder + "/new.7z", "");
        }
    };
    // Without the journal: content staged ahead takes room on a full disk that a journal line
    // would need, and the journal's own full disk is the journal's tests' matter.
    const auto check = [&](const std::string& one, const std::string& many,
                           const std::string& cause) {
        const TreeSnapshot before(many);
        const CliRun reference = RunCli(one, 1, {"--no-journal"});
        const CliRun parallel = RunCli(many, 8, {"--no-journal"});
        EXPECT_EQ(parallel, reference);
        EXPECT_NE(reference.out.find("  pass stopped: Unable to write to <root>/"),
                  std::string::npos);
        EXPECT_NE(reference.out.find(cause), std::string::npos) << reference.out;
        const TreeSnapshot after(many);
        EXPECT_EQ(after.Entries(), TreeSnapshot(one).Entries());
        EXPECT_FALSE(AnythingStaged(after));
        // The folders after the failed one are as they were.
        const std::vector<std::string> order = FoldersInPassOrder(parallel.out);
        ASSERT_GT(order.size(), 1u);
        ASSERT_LT(order.size(), static_cast<std::size_t>(kFolders));
        for (const auto& [path, entry] : before.Entries()) {
            const std::string folder = path.substr(0, path.find('/'));
            const bool seen = std::find(order.begin(), order.end() - 1, folder) != order.end() - 1;
            if (!seen) {
                EXPECT_EQ(after.Entries().at(path), entry) << path << " changed after the failure";
            }
        }
    };

    {
        SCOPED_TRACE("a read-only file");
        const TempFolder work;
        const std::string one = work.Path() + "one/";
        const std::string many = work.Path() + "many/";
        build(one, "");
        build(many, "");
        // The failing folder is one far enough into the listing that later ones are staged.
        const std::vector<std::string> order =
            FoldersInPassOrder(RunCli(one, 1, {"--dry-run"}).out);
        const std::string failing = order.at(kFolders / 2);
        for (const std::string& root : {one, many}) {
            ::chmod((root + failing + "/" + failing + ".desktop").c_str(), 0444);
        }
        check(one, many, "the file is read-only");
    }
    {
        SCOPED_TRACE("the disk full");
        // Two tmpfs alike: each holds a storage of small launchers and one large one, and is
        // filled until two pages are left. Each small rewrite fits; the large one does not.
        const TmpfsMount fsOne("size=2m");
        const TmpfsMount fsMany("size=2m");
        if (!fsOne.Mounted() || !fsMany.Mounted()) {
            GTEST_SKIP() << "mounting a tmpfs was refused (" << fsOne.Refusal() << ")";
        }
        const std::string one = fsOne.Path() + "games/";
        const std::string many = fsMany.Path() + "games/";
        build(one, "");
        const std::vector<std::string> order =
            FoldersInPassOrder(RunCli(one, 1, {"--dry-run"}).out);
        fs::remove_all(one);
        const std::string big = order.at(kFolders / 2);
        for (const TmpfsMount* mount : {&fsOne, &fsMany}) {
            const std::string root = mount->Path() + "games/";
            build(root, big);
            const std::string filler = mount->Path() + "filler";
            const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const std::string block(4096, 'x');
            off_t size = 0;
            while (::write(fd, block.data(), block.size()) > 0) {
                size += 4096;
            }
            ASSERT_EQ(::ftruncate(fd, size - 2 * 4096), 0);
            ::close(fd);
        }
        ASSERT_EQ(FoldersInPassOrder(RunCli(one, 1, {"--dry-run"}).out), order);
        check(one, many, "the disk is full");
    }
}

// Stands in for another program that edits a launcher while the pass runs: once the pass has
// told the first folder, it waits until a later folder has been read ahead (its rewrite is being
// staged) and then gives that folder's file new content.
class EditingSink : public ActivityLogSink {
public:
    EditingSink(RecordingLog& log, std::string root)
        : ActivityLogSink(log), root_(std::move(root)) {}

    void FolderDone(const FolderOutcome& outcome) override {
        ActivityLogSink::FolderDone(outcome);
        told_.push_back(outcome.folder);
        if (told_.size() != 1) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (edited_.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& item : fs::directory_iterator(root_)) {
                const std::string folder = item.path().filename().string();
                if (folder != told_.front() && fs::exists(item.path() / ".tarnwick-replace")) {
                    edited_ = folder;
                    WriteFile(root_ + folder + "/" + folder + ".desktop",
                              "[Desktop Entry]\nName=Edited\nExec=runner " + folder +
                                  "/older.7z --edited\n");
                    break;
                }
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    const std::string& Edited() const { return edited_; }

private:
    std::string root_;
    std::vector<std::string> told_;
    std::string edited_;
};

TEST(ParallelPassTest, LauncherEditedAfterItWasReadAheadIsNotOverwrittenWithTheOldRewrite) {
    const TempFolder storage;
    for (int i = 0; i < 24; ++i) {
        const std::string folder = "game-" + std::to_string(100 + i);
        storage.Write(folder + "/" + folder + ".desktop", Stale(folder));
        storage.Write(folder + "/new.7z", "");
    }
    RecordingLog log;
    EditingSink sink(log, storage.Path());
    PassSettings settings{storage.Path(), "*.7z"};
    settings.Jobs = 8;
    EXPECT_EQ(RunRecoveryPass(settings, sink).recovered, 24);
    const std::string& edited = sink.Edited();
    ASSERT_FALSE(edited.empty()) << "no folder was read ahead";

    // The edit is what the pass repaired, in its turn, as a pass that came later would.
    EXPECT_EQ(storage.Read(edited + "/" + edited + ".desktop"),
              "[Desktop Entry]\nName=Edited\nExec=runner " + edited + "/new.7z --edited\n");
    const auto line =
        std::find(log.lines.begin(), log.lines.end(), "Processing \"" + edited + "\"...");
    ASSERT_NE(line, log.lines.end());
    EXPECT_EQ(*(line + 1), "Wrong path in Exec command: \"" + edited + "/older.7z\"");
    EXPECT_FALSE(AnythingStaged(TreeSnapshot(storage.Path())));
}

// Asks for a stop once the pass has told `after` folders.
class StoppingSink : public ActivityLogSink {
public:
    StoppingSink(RecordingLog& log, std::atomic<bool>& stop, int after)
        : ActivityLogSink(log), stop_(stop), after_(after) {}

    void FolderDone(const FolderOutcome& outcome) override {
        ActivityLogSink::FolderDone(outcome);
        if (++told_ == after_) {
            stop_ = true;
        }
    }

private:
    std::atomic<bool>& stop_;
    int after_;
    int told_ = 0;
};

// The folders of the pass's journal, in its order.
std::vector<std::string> JournaledFolders(const std::string& root) {
    std::vector<std::string> folders;
    for (const AnsiString& name : JournalNames(root)) {
        for (const JournalEntry& entry : ReadJournal(JournalFolder(root), name).entries) {
            folders.push_back(entry.path.substr(0, entry.path.find('/')));
        }
    }
    return folders;
}

// The folders whose files the pass says it changed, in its order.
std::vector<std::string> ChangedFolders(const std::vector<std::string>& lines) {
    std::vector<std::string> folders;
    std::string folder;
    for (const std::string& line : lines) {
        if (line.rfind("Processing \"", 0) == 0) {
            folder = line.substr(12, line.find('"', 12) - 12);
        } else if (line.rfind("  changed to: ", 0) == 0) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// Many folders finish in one turn and share one flush of the journal; whatever ends or breaks
// that turn, the journal holds a line for each file that was changed and for no other.
TEST(ParallelPassTest, JournalHoldsTheChangesMadeAndNoOthers) {
    struct Case {
        const char* name;
        bool keepGoing;
        int stopAfter;  // 0 for none
        bool readOnly;  // one file in the middle cannot be written
        int changed;    // files the pass changes
    };
    constexpr int kFolders = 60;
    const Case cases[] = {
        {"a read-only file ends the pass", false, 0, true, kFolders / 2},
        {"a read-only file, going on", true, 0, true, kFolders - 1},
        {"stopped", false, 7, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder storage;
        for (int i = 0; i < kFolders; ++i) {
            const std::string folder = "game-" + std::to_string(100 + i);
            WriteFile(storage.Path() + folder + "/" + folder + ".desktop", Stale(folder));
            WriteFile(storage.Path() + folder + "/new.7z", "");
        }
        if (c.readOnly) {
            const std::string folder = "game-" + std::to_string(100 + kFolders / 2);
            ::chmod((storage.Path() + folder + "/" + folder + ".desktop").c_str(), 0444);
        }
        RecordingLog log;
        std::atomic<bool> stop{false};
        StoppingSink sink(log, stop, c.stopAfter);
        PassSettings settings{storage.Path(), "*.7z"};
        settings.Jobs = 8;
        settings.KeepGoing = c.keepGoing;
        settings.StopRequested = &stop;
        try {
            RunRecoveryPass(settings, sink);
        } catch (const Exception&) {
            EXPECT_TRUE(c.readOnly && !c.keepGoing);
        }
        const std::vector<std::string> changed = ChangedFolders(log.lines);
        EXPECT_EQ(changed.size(), static_cast<std::size_t>(c.changed));
        EXPECT_EQ(JournaledFolders(storage.Path()), changed);
        EXPECT_FALSE(AnythingStaged(TreeSnapshot(storage.Path())));
    }
}

// What an undo told and what its journals hold, the times that differ between two runs taken
// out: the undo's lines in order, and every journal's lines with its name and times as
// "<time>".
struct UndoRun {
    std::vector<std::string> lines;
    std::string error;  // the message of the exception that ended it, if one did
    std::vector<std::string> journals;
    bool operator==(const UndoRun&) const = default;
};

void PrintTo(const UndoRun& run, std::ostream* os) {
    for (const std::string& line : run.lines) {
        *os << line << "\n";
    }
    *os << "-- error: " << run.error << "\n";
    for (const std::string& journal : run.journals) {
        *os << "-- journal --\n" << journal;
    }
}

std::string WithoutTimes(const std::string& text) {
    static const std::regex time(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z|\d{8}-\d{6}-\d{6}\.jsonl)");
    return std::regex_replace(text, time, "<time>");
}

UndoRun Undo(const std::string& root, int jobs, RecoveryMode mode = RecoveryMode::Repair) {
    UndoRun run;
    RecordingLog log;
    UndoLogSink sink(log);
    try {
        RunUndo(root, sink, mode, true, {}, jobs);
    } catch (const Exception& e) {
        run.error = ReplaceAll(e.Message(), root, "<root>/");
    }
    for (const std::string& line : log.lines) {
        run.lines.push_back(WithoutTimes(ReplaceAll(line, root, "<root>/")));
    }
    for (const AnsiString& name : JournalNames(root)) {
        std::ifstream in(JournalFolder(root) + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        run.journals.push_back(WithoutTimes(ReplaceAll(text, root, "<root>/")));
    }
    return run;
}

// An undo with many jobs reads, checks and stages ahead of the file in turn; whatever it meets,
// it tells, leaves in the files and writes in the journals exactly what the undo with one job
// does: over random storages, with files edited or removed since the pass, one that cannot be
// written (which ends the undo midway, and a later undo goes on from there), and a dry run.
TEST(ParallelPassTest, ManyJobsUndoAsOneJobDoes) {
    struct Case {
        const char* name;
        int edited;     // of every so many rewritten files, one is edited after the pass
        int removed;    // ... one removed
        bool readOnly;  // a rewritten file in the middle cannot be written back
        RecoveryMode mode;
    };
    const Case cases[] = {
        {"every file as the pass left it", 0, 0, false, RecoveryMode::Repair},
        {"files changed and gone since", 3, 7, false, RecoveryMode::Repair},
        {"stopped midway by a file that cannot be written", 5, 0, true, RecoveryMode::Repair},
        {"a dry run", 4, 0, false, RecoveryMode::DryRun},
    };
    std::mt19937 random(20270101);
    for (int round = 0; round < 8; ++round) {
        const Case& c = cases[round % std::size(cases)];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + c.name);
        const TempFolder work;
        const std::string one = work.Path() + "one/";
        const std::string many = work.Path() + "many/";
        std::mt19937 again = random;
        MakeStorage(one, random);
        MakeStorage(many, again);
        const CliRun pass = RunCli(one, 1, {"--keep-going"});
        ASSERT_EQ(RunCli(many, 1, {"--keep-going"}), pass);
        // The journals must have the same names in both, so that the undos write alike.
        const std::vector<AnsiString> names = JournalNames(one);
        ASSERT_EQ(names.size(), 1u);
        fs::rename(JournalFolder(many) + JournalNames(many).front(),
                   JournalFolder(many) + names.front());

        const std::vector<std::string> changed = ChangedFolders([&] {
            std::vector<std::string> lines;
            std::istringstream in(pass.out);
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            return lines;
        }());
        ASSERT_GT(changed.size(), 4u);
        std::string readOnly;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const std::string entry =
                changed[i] + "/" + fs::path(changed[i]).replace_extension(".desktop").string();
            for (const std::string& root : {one, many}) {
                if (c.edited > 0 && i % static_cast<std::size_t>(c.edited) == 1) {
                    std::ofstream(root + entry, std::ios::app) << "Comment=edited since\n";
                } else if (c.removed > 0 && i % static_cast<std::size_t>(c.removed) == 2) {
                    fs::remove(root + entry);
                } else if (c.readOnly && i == changed.size() / 2) {
                    readOnly = entry;
                    ::chmod((root + entry).c_str(), 0444);
                }
            }
        }

        const UndoRun reference = Undo(one, 1, c.mode);
        EXPECT_EQ(Undo(many, 8, c.mode), reference);
        EXPECT_EQ(TreeSnapshot(many).Entries(), TreeSnapshot(one).Entries());
        EXPECT_FALSE(AnythingStaged(TreeSnapshot(many)));
        if (!readOnly.empty()) {
            EXPECT_NE(reference.error.find("Unable to write to <root>/"), std::string::npos)
                << reference.error;
            // The undo that follows takes up where that one ended, alike with any jobs.
            for (const std::string& root : {one, many}) {
                ::chmod((root + readOnly).c_str(), 0644);
            }
            const UndoRun second = Undo(one, 1);
            EXPECT_EQ(Undo(many, 8), second);
            EXPECT_TRUE(second.error.empty()) << second.error;
            EXPECT_EQ(TreeSnapshot(many).Entries(), TreeSnapshot(one).Entries());
        }
    }
}

}  // namespace
}  // namespace tarnwick
