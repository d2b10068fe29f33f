// The undo journal's files: writing them, reading them back, naming and pruning them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "JournalFiles.h"
#include "TempFolder.h"
#include "platform/StorageRoot.h"
#include "recovery/JournalReader.h"
#include "recovery/JournalStore.h"
#include "recovery/JournalWriter.h"
#include "text/Path.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

// A fixed start in UTC, from which the expected names and times below are spelt out. It has
// microseconds because journal names carry them.
const system_clock::time_point kStart =
    sys_days{year{2026} / 12 / 16} + hours{2} + minutes{47} + seconds{34} + microseconds{123456};

// Leaves the start time unset: the writer puts it in from its own start argument, which the
// reading test checks.
JournalHeader PassHeader(const std::string& root, const std::string& mask = "*.7z") {
    JournalHeader header;
    header.root = root;
    header.mask = mask;
    header.version = "9.8.7";
    return header;
}

// Builds an entry without any file on disk. The two content descriptions are taken from a made-up
// one-line file; for the value "x" that is "Exec=x" and a line break, 7 bytes.
JournalEntry Entry(const std::string& path, const std::string& oldValue,
                   const std::string& newValue) {
    return JournalEntry{path,
                        {ValueChange{"Desktop Entry", "Exec", oldValue, newValue}},
                        DescribeContent("Exec=" + oldValue + "\n"),
                        DescribeContent("Exec=" + newValue + "\n")};
}

TEST(JournalTest, TimesAndNamesSortAlike) {
    EXPECT_EQ(JournalTimeText(kStart), "2026-12-16T02:47:34.123456Z");
    EXPECT_EQ(JournalFileName(kStart), "20261216-024734-123456.jsonl");
    EXPECT_EQ(JournalTimeText(sys_days{year{1999} / 1 / 2}), "1999-01-02T00:00:00.000000Z");
    // Each step makes a smaller field drop while a larger one rises: 26 seconds lead to 02:48:00,
    // 22 hours to 00:47 on the 17th, and 16 days to January 1, 2027. Names that were not padded
    // and ordered from year to microsecond would sort wrongly here.
    const system_clock::time_point later[] = {kStart + microseconds{1}, kStart + seconds{26},
                                              kStart + hours{22}, kStart + days{16}};
    for (const auto& time : later) {
        EXPECT_LT(JournalFileName(kStart), JournalFileName(time)) << JournalFileName(time);
    }
}

TEST(JournalTest, NothingIsWrittenUntilTheFirstEntryThenEveryEntryReadsBackExactly) {
    TempFolder storage;
    StorageJournal writer(storage.Path(), PassHeader(storage.Path(), "*.\xE4z"), kStart);
    // There is no name before the first Record, so a run that changes nothing leaves neither a
    // file nor the hidden folder.
    EXPECT_EQ(writer.FileName(), "");
    EXPECT_EQ(storage.Listing(), "");

    // Values as the desktop has them, and bytes that are no UTF-8 at all.
    const JournalEntry first = Entry(std::string("Alpha") + PathDelim + "Alpha.desktop",
                                     "runner Alpha/old.7z", "runner Alpha/new.7z");
    JournalEntry second = Entry(std::string("\xC4rger") + PathDelim + "\xC4rger.desktop",
                                "run \"\xC4rger/\xFF.7z\"", "run \"\xC4rger/\xFE.7z\"");
    // A second change in the same entry, with a tab, which JSON allows in a string only as an
    // escape.
    second.changes.push_back(ValueChange{"Desktop Action Disc", "Exec", "a\tb", "c"});
    writer.Record(first);
    writer.Record(second);
    EXPECT_EQ(writer.FileName(), "20261216-024734-123456.jsonl");
    EXPECT_EQ(JournalNames(storage.Path()), std::vector<AnsiString>{writer.FileName()});

    // The writer is still alive here, so both entries have to be in the file as soon as Record
    // returns and not only when the writer is destroyed.
    const JournalFile journal = ReadJournal(JournalFolder(storage.Path()), writer.FileName());
    ASSERT_EQ(journal.state, JournalFile::State::Usable) << journal.problem;
    EXPECT_EQ(journal.header.kind, JournalKind::Pass);
    EXPECT_EQ(journal.header.format, kJournalFormat);
    EXPECT_EQ(journal.header.start, "2026-12-16T02:47:34.123456Z");
    EXPECT_EQ(journal.header.root, storage.Path());
    EXPECT_EQ(journal.header.mask, "*.\xE4z");
    EXPECT_EQ(journal.header.version, "9.8.7");
    EXPECT_FALSE(journal.cutShort);
    EXPECT_FALSE(journal.undone);
    EXPECT_TRUE(journal.unreadableLines.empty());
    ASSERT_EQ(journal.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const JournalEntry& expected = i == 0 ? first : second;
        const JournalEntry& got = journal.entries[i];
        EXPECT_EQ(got.path, expected.path);
        EXPECT_EQ(got.before, expected.before);
        EXPECT_EQ(got.after, expected.after);
        // Stops the test on a difference in length, since the loop below indexes both lists with
        // the same j.
        ASSERT_EQ(got.changes.size(), expected.changes.size());
        for (std::size_t j = 0; j < got.changes.size(); ++j) {
            EXPECT_EQ(got.changes[j].group, expected.changes[j].group);
            EXPECT_EQ(got.changes[j].key, expected.changes[j].key);
            EXPECT_EQ(got.changes[j].before, expected.changes[j].before);
            EXPECT_EQ(got.changes[j].after, expected.changes[j].after);
        }
    }
    // JSON Lines: the header and one line per entry, each ending in a line break.
    const std::string text = storage.Read(".tarnwick/journal/" + writer.FileName());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.back(), '\n');
}

// Changes recorded together and then not all made: the lines taken back leave the journal as if
// they had never been written, and taking back every line leaves no journal at all.
TEST(JournalTest, LinesTakenBackLeaveTheJournalOfTheChangesMade) {
    TempFolder storage;
    StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
    const auto entry = [](const char* name) {
        return Entry(std::string(name) + PathDelim + name + ".desktop", "a", "b");
    };
    writer.Record(std::vector<JournalEntry>{entry("Alpha"), entry("Beta"), entry("Gamma")});
    const std::string path = ".tarnwick/journal/" + writer.FileName();
    const std::string three = storage.Read(path);
    // Counts from the end: of Alpha, Beta and Gamma the last two go, and Delta then follows
    // directly on Alpha.
    writer.Withdraw(2);
    writer.Record(entry("Delta"));

    // Reads the journal from disk on each call and shortens "Alpha/Alpha.desktop" to "Alpha". It
    // captures by reference and asks the writer for its name each time, so it also works once the
    // journal has been removed and made again.
    const auto paths = [&] {
        std::vector<std::string> found;
        for (const JournalEntry& e :
             ReadJournal(JournalFolder(storage.Path()), writer.FileName()).entries) {
            found.push_back(e.path.substr(0, e.path.find(PathDelim)));
        }
        return found;
    };
    EXPECT_EQ(paths(), (std::vector<std::string>{"Alpha", "Delta"}));
    const std::string two = storage.Read(path);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 3);
    // Both sides should be the header line and Alpha's line. On the left, rfind starts before the
    // final line break and so cuts off Delta's line; on the right, the second line break ends
    // Alpha's. Equal bytes show that taking lines back did not rewrite those that stay.
    EXPECT_EQ(two.substr(0, two.rfind('\n', two.size() - 2) + 1),
              three.substr(0, three.find('\n', three.find('\n') + 1) + 1));

    // More than the two lines there are: the surplus is ignored, the file is removed and the
    // writer has no name again, as before its first entry.
    writer.Withdraw(5);
    EXPECT_EQ(writer.FileName(), "");
    EXPECT_EQ(storage.Listing(".tarnwick/journal"), "");
    // A later change makes the journal anew.
    writer.Record(entry("Echo"));
    EXPECT_EQ(paths(), std::vector<std::string>{"Echo"});
}

TEST(JournalTest, RunsThatStartTogetherGetNamesOfTheirOwnInOrder) {
    TempFolder storage;
    std::vector<AnsiString> names;
    for (int i = 0; i < 3; ++i) {
        // Each round has the same start time, and the journal of the round before is still in the
        // folder. A taken name moves on by one microsecond, so the three end in 123456, 123457 and
        // 123458 and sort in the order of the runs.
        StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
        writer.Record(Entry("A/A.desktop", "x", "y"));
        names.push_back(writer.FileName());
    }
    EXPECT_EQ(JournalNames(storage.Path()), names);
    EXPECT_EQ(names[2], "20261216-024734-123458.jsonl");
}

TEST(JournalTest, AJournalThatCannotBeMadeRaisesWithItsReasonEachTime) {
    TempFolder storage;
    storage.Write(".tarnwick", "a file where the folder would be");
    StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
    // The second attempt shows that a failed start is not taken for a finished one: the writer
    // must raise again, with the same reason, instead of dropping the entry silently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            writer.Record(Entry("A/A.desktop", "x", "y"));
            // Reached only when Record did not raise.
            ADD_FAILURE() << "the journal was written";
        } catch (const EJournalException& e) {
            EXPECT_EQ(e.Message(),
                      "cannot keep the undo journal: \".tarnwick\" is a link or no folder, and is "
                      "not used");
        }
    }
    EXPECT_EQ(storage.Read(".tarnwick"), "a file where the folder would be");
}

TEST(JournalTest, HostileAndDamagedJournalsAreReadForWhatTheyAre) {
    const std::string header =
        R"({"journal":"pass","format":1,"start":"2026-12-16T02:47:34.123456Z","root":"/g/","mask":"*.7z","version":"0.1.0"})";
    const std::string entry =
        R"({"path":"A/A.desktop","changes":[{"group":"Desktop Entry","key":"Exec","old":"x","new":"y"}],)"
        R"("before":{"size":7,"sha256":"0000000000000000000000000000000000000000000000000000000000000000"},)"
        R"("after":{"size":7,"sha256":"1111111111111111111111111111111111111111111111111111111111111111"}})";
    const struct {
        const char* name;
        std::string content;
        // Empty and Unusable differ: a file that is empty or ends within its header holds no run
        // and has no problem to tell, while a whole first line that does not fit gives a reason in
        // `problem`.
        JournalFile::State state;
        const char* problem;
        std::size_t entries;
        std::vector<int> unreadable;
        // Set when the text does not end in a line break. Such a remainder is not listed among the
        // unreadable lines.
        bool cutShort;
        // Only a line that is itself the mark counts. The word "undone" as the old value of an
        // entry must not set this, in the quick reading either.
        bool undone;
    } cases[] = {
        {"whole",
         header + "\n" + entry + "\n",
         JournalFile::State::Usable,
         "",
         1,
         {},
         false,
         false},
        {"empty file", "", JournalFile::State::Empty, "", 0, {}, false, false},
        {"header cut short",
         header.substr(0, 30),
         JournalFile::State::Empty,
         "",
         0,
         {},
         true,
         false},
        {"entry cut short",
         header + "\n" + entry + "\n" + entry.substr(0, 50),
         JournalFile::State::Usable,
         "",
         1,
         {},
         true,
         false},
        {"not JSON",
         "PK\x03\x04 zip\n",
         JournalFile::State::Unusable,
         "its first line is not JSON",
         0,
         {},
         false,
         false},
        {"JSON of another kind",
         "{\"name\":\"x\"}\n",
         JournalFile::State::Unusable,
         "it is not an undo journal",
         0,
         {},
         false,
         false},
        {"newer format",
         R"({"journal":"pass","format":2,"start":"t","root":"/g/"})"
         "\n",
         JournalFile::State::Unusable,
         "a newer version of the program wrote it (format 2)",
         0,
         {},
         false,
         false},
        {"no start time",
         R"({"journal":"pass","format":1,"root":"/g/"})"
         "\n",
         JournalFile::State::Unusable,
         "its first line does not name the run",
         0,
         {},
         false,
         false},
        {"garbage and wrong types among the entries",
         header + "\n" + entry + "\nnot json\n" + R"({"path":3,"changes":[]})" + "\n" +
             R"({"path":"A","changes":[{"group":"g","key":"k","old":"x","new":"y"}],"before":{"size":-1,"sha256":"00"},"after":{"size":1,"sha256":"00"}})" +
             "\n" + entry + "\n",
         JournalFile::State::Usable,
         "",
         2,
         {3, 4, 5},
         false,
         false},
        {"a value that reads undone",
         header + "\n" + entry.substr(0, entry.find("\"x\"")) + "\"undone\"" +
             entry.substr(entry.find("\"x\"") + 3) + "\n",
         JournalFile::State::Usable,
         "",
         1,
         {},
         false,
         false},
        {"marked undone",
         header + "\n" + entry + "\n" + R"({"undone":"t","by":""})" + "\n",
         JournalFile::State::Usable,
         "",
         1,
         {},
         false,
         true},
    };
    const TempFolder storage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalFile journal = ParseJournal("x.jsonl", c.content);
        EXPECT_EQ(journal.state, c.state);
        EXPECT_EQ(journal.problem, c.problem);
        EXPECT_EQ(journal.entries.size(), c.entries);
        EXPECT_EQ(journal.unreadableLines, c.unreadable);
        EXPECT_EQ(journal.cutShort, c.cutShort);
        EXPECT_EQ(journal.undone, c.undone);
        // wholeLines has to be an unchanged beginning of the content, since marking a journal
        // undone writes it back with one line added.
        EXPECT_EQ(c.content.compare(0, journal.wholeLines.size(), journal.wholeLines), 0);

        // The quick reading tells the same but for the entries.
        storage.Write("x.jsonl", c.content);
        // The same name is overwritten in each round, so this reads the case just written.
        // Unreadable lines are left out of the comparison, as the quick reading gives no entries.
        const JournalFile head = ReadJournalHead(storage.Path(), "x.jsonl");
        EXPECT_EQ(head.state, c.state);
        EXPECT_EQ(head.problem, c.problem);
        EXPECT_EQ(head.cutShort, c.cutShort);
        EXPECT_EQ(head.undone, c.undone);
        EXPECT_EQ(head.header.start, journal.header.start);
        EXPECT_TRUE(head.entries.empty());
    }
}

TEST(JournalTest, MarkingUndoneReplacesTheFileAndDropsALineCutShort) {
    TempFolder storage;
    AnsiString name;
    {
        // The block destroys the writer before the test adds to the file by hand.
        StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
        writer.Record(Entry("A/A.desktop", "x", "y"));
        name = writer.FileName();
    }
    const std::string relative = ".tarnwick/journal/" + name;
    // Imitates a run that broke off in the middle of an entry: the added text has no line break at
    // its end.
    storage.Write(relative, storage.Read(relative) + "{\"path\":\"B/B.desk");

    const JournalFile cut = ReadJournal(JournalFolder(storage.Path()), name);
    ASSERT_TRUE(cut.cutShort);
    ASSERT_TRUE(MarkUndone(storage.Path(), cut, "2026-12-16T03:00:00.000000Z", "later.jsonl"));
    const JournalFile marked = ReadJournal(JournalFolder(storage.Path()), name);
    EXPECT_TRUE(marked.undone);
    EXPECT_FALSE(marked.cutShort);
    // Had the mark been put straight behind the broken text, both would form one unreadable line
    // and the journal would not count as undone.
    EXPECT_TRUE(marked.unreadableLines.empty());
    EXPECT_EQ(marked.entries.size(), 1u);
    // Nothing was left beside it.
    EXPECT_EQ(storage.Listing(".tarnwick/journal"), name);
}

TEST(JournalTest, PruningKeepsTheNewestRuns) {
    TempFolder storage;
    std::vector<AnsiString> names;
    // The runs start a minute apart, so the names sort in the order they were made. By default 50
    // are kept: of 53 the three oldest go, and the expected list starts at index 3.
    for (int i = 0; i < 53; ++i) {
        StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart + minutes{i});
        writer.Record(Entry("A/A.desktop", "x", "y"));
        names.push_back(writer.FileName());
    }
    // Other files of the folder are no journals, and stay.
    storage.Write(".tarnwick/journal/notes.txt", "mine");
    PruneJournals(storage.Path());
    EXPECT_EQ(JournalNames(storage.Path()),
              std::vector<AnsiString>(names.begin() + 3, names.end()));
    EXPECT_EQ(storage.Read(".tarnwick/journal/notes.txt"), "mine");
    PruneJournals(storage.Path(), 1);
    EXPECT_EQ(JournalNames(storage.Path()), std::vector<AnsiString>{names.back()});
}

#ifdef _WIN32
TEST(JournalTest, TheJournalFolderIsHiddenByItsAttribute) {
    TempFolder storage;
    StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
    writer.Record(Entry("A\\A.desktop", "x", "y"));
    const DWORD attributes = ::GetFileAttributesA((storage.Path() + ".tarnwick").c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, the hidden one among them, so without this
    // stop a missing folder would pass the check below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}
#endif

// Of a journal far larger than its ends, only the ends are read, and they tell the run and
// whether it was undone.
TEST(JournalTest, TheHeadOfALargeJournalIsReadFromItsEnds) {
    TempFolder storage;
    AnsiString name;
    {
        // The pass's journal, closed at the pass's end as every run closes it.
        StorageJournal writer(storage.Path(), PassHeader(storage.Path()), kStart);
        std::vector<JournalEntry> entries;
        for (int i = 0; i < 2000; ++i) {
            entries.push_back(Entry("Game/" + std::to_string(i) + ".desktop", "old", "new"));
        }
        // All entries are recorded in one call, as one batch, rather than in 2000 separate ones.
        writer.Record(entries);
        name = writer.FileName();
    }
    AnsiString problem;
    const OwnFolder folder = OpenJournalFolder(StorageRoot(storage.Path()), false, problem);
    ASSERT_TRUE(folder.IsOpen()) << problem;
    const JournalFile before = ReadJournalHead(folder, name);
    EXPECT_EQ(before.state, JournalFile::State::Usable);
    EXPECT_EQ(before.header.start, JournalTimeText(kStart));
    EXPECT_FALSE(before.undone);

    const JournalFile whole = ReadJournal(folder, name);
    // Makes sure the journal is large enough for the test to mean something. 256 * 1024 is 262144
    // bytes, so the 2000 entries must average about 131 bytes, and the two 64-digit hashes in each
    // nearly fill that already.
    ASSERT_GT(whole.wholeLines.size(), 256u * 1024);
    ASSERT_TRUE(MarkUndone(storage.Path(), whole, "2026-12-17T00:00:00.000000Z", "x.jsonl"));
    // The mark is the last line and the header the first, so this result needs both ends of the
    // file. The folder was opened before the file was replaced and has to find the new one by its
    // name.
    const JournalFile after = ReadJournalHead(folder, name);
    EXPECT_EQ(after.state, JournalFile::State::Usable);
    EXPECT_TRUE(after.undone);
    EXPECT_EQ(after.header.root, before.header.root);
}

}  // namespace
}  // namespace tarnwick
