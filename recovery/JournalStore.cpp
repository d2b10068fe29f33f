/*
 * Names the journal files of a storage root, lists them and deletes the oldest. Both text forms of
 * a moment are printed from the one breakdown that ToCivil makes, with fixed-width fields, which
 * is why text order is time order and why a name can be cut at fixed positions to get its time
 * back. Listing keeps just the names that pass IsJournalName, and pruning starts from that
 * listing, so it leaves other files in the folder alone.
 */
#include "recovery/JournalStore.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/DirectorySearch.h"
#include "recovery/JournalEntry.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

// SweepJournalStaging joins the same two names into a path, so the folder that is swept is the one
// OpenJournalFolder opens.
constexpr const char kHiddenFolder[] = ".tarnwick";
constexpr const char kJournalSubfolder[] = "journal";
constexpr const char kExtension[] = ".jsonl";

struct CivilTime {
    int year;
    unsigned month, day, hour, minute, second;
    long long microsecond;
};

// The calendar date and time of day of `time` in UTC (proleptic Gregorian calendar).
CivilTime ToCivil(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = time_point_cast<microseconds>(time);
    // floor goes down to the earlier midnight also for times before 1970, so the rest taken below
    // is never negative and its parts fit the unsigned fields.
    const sys_days day = floor<days>(micros);
    const year_month_day date(day);
    const hh_mm_ss<microseconds> clock(micros - day);
    return CivilTime{static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(clock.hours().count()),
                     static_cast<unsigned>(clock.minutes().count()),
                     static_cast<unsigned>(clock.seconds().count()),
                     static_cast<long long>(clock.subseconds().count())};
}

}  // namespace

OwnFolder OpenJournalFolder(const StorageRoot& root, bool create, AnsiString& problem) {
    return OwnFolder::Open(root, {kHiddenFolder, kJournalSubfolder}, create, problem);
}

bool IsJournalName(const AnsiString& name) {
    // 20261216-024734-123456.jsonl
    constexpr std::string_view kShape = "00000000-000000-000000";
    const std::size_t stem = kShape.size();
    // The length, 22 + 6 = 28 bytes, is checked first: compare would throw for a start past the
    // end of a shorter name, and the loop below indexes without a check.
    if (name.size() != stem + std::string_view(kExtension).size() ||
        name.compare(stem, AnsiString::npos, kExtension) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < stem; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kShape[i] == '-' ? name[i] != '-' : !digit) {
            return false;
        }
    }
    return true;
}

std::vector<AnsiString> JournalNames(const OwnFolder& folder) {
    std::vector<AnsiString> names = folder.ListFiles(kExtension);
    std::erase_if(names, [](const AnsiString& name) { return !IsJournalName(name); });
    // The names are digits, so byte order is time order.
    std::sort(names.begin(), names.end());
    return names;
}

void PruneJournals(const StorageRoot& root, std::size_t kept, const AnsiString& own) {
    AnsiString problem;
    const OwnFolder folder = OpenJournalFolder(root, false, problem);
    std::vector<AnsiString> names = JournalNames(folder);
    if (names.size() <= kept) {
        return;
    }
    // A name is the time of the machine that wrote it, whose clock may run ahead; the start
    // that the journal records orders them, the name where it records none.
    std::vector<std::pair<AnsiString, AnsiString>> byStart;
    for (const AnsiString& name : names) {
        const JournalFile head = ReadJournalHead(folder, name);
        // JournalWriter fills the start with JournalTimeText, and the fallback has the same form,
        // so the two compare as plain text; the name in the pair decides between equal starts.
        const AnsiString start = head.state == JournalFile::State::Usable
                                     ? head.header.start
                                     : JournalTimeFromName(name);
        byStart.emplace_back(start, name);
    }
    std::sort(byStart.begin(), byStart.end());
    // With 53 journals and 50 kept, i takes 0, 1 and 2, the three earliest starts.
    for (std::size_t i = 0; i + kept < byStart.size(); ++i) {
        if (byStart[i].second != own) {
            folder.RemoveFile(byStart[i].second);
        }
    }
}

void SweepJournalStaging(const StorageRoot& root) {
    root.SweepStaged(AnsiString(kHiddenFolder) + "/" + kJournalSubfolder);
}

AnsiString JournalTimeText(std::chrono::system_clock::time_point time) {
    const CivilTime t = ToCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%06lldZ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.microsecond);
    return text;
}

AnsiString JournalTimeFromName(const AnsiString& name) {
    // The check fixes the length and the dashes at 8 and 15, so the cuts below stay in range; the
    // last one ends at 22, where the extension begins.
    if (!IsJournalName(name)) {
        return name;
    }
    // 20261216-024734-123456 gives 2026-12-16T02:47:34.123456Z.
    return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + "T" +
           name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13, 2) + "." +
           name.substr(16, 6) + "Z";
}

AnsiString JournalFileName(std::chrono::system_clock::time_point time) {
    const CivilTime t = ToCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02u%02u%02u-%06lld", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.microsecond);
    return AnsiString(text) + kExtension;
}

}  // namespace tarnwick
