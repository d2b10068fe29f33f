#include "recovery/JournalStore.h"

#include <algorithm>
#include <cstdio>

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "recovery/JournalEntry.h"
#include "text/Path.h"

namespace tarnwick {

namespace {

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

AnsiString JournalFolder(const AnsiString& rootPath) {
    return rootPath + kHiddenFolder + PathDelim + kJournalSubfolder + PathDelim;
}

bool MakeJournalFolder(const AnsiString& rootPath, AnsiString& reason) {
    return MakeHiddenFolder(rootPath + kHiddenFolder, reason) &&
           MakeHiddenFolder(rootPath + kHiddenFolder + PathDelim + kJournalSubfolder, reason);
}

std::vector<AnsiString> JournalNames(const AnsiString& rootPath) {
    std::vector<AnsiString> names;
    TSearchRec search;
    for (int result = FindFirst(JournalFolder(rootPath) + "*" + kExtension, faAnyFile, search);
         result == 0; result = FindNext(search)) {
        if ((search.Attr & faDirectory) == 0) {
            names.push_back(search.Name);
        }
    }
    FindClose(search);
    // The search's order folds letter case; the names are digits, so byte order is time order.
    std::sort(names.begin(), names.end());
    return names;
}

void PruneJournals(const AnsiString& rootPath, std::size_t kept) {
    const std::vector<AnsiString> names = JournalNames(rootPath);
    for (std::size_t i = 0; i + kept < names.size(); ++i) {
        RemoveFile(JournalFolder(rootPath) + names[i]);
    }
}

bool MarkUndone(const AnsiString& rootPath, const JournalFile& journal, const AnsiString& time,
                const AnsiString& by) {
    return static_cast<bool>(
        ReplaceFileContent(JournalFolder(rootPath) + journal.name,
                           journal.wholeLines + EncodeUndone(time, by) + "\n"));
}

AnsiString JournalTimeText(std::chrono::system_clock::time_point time) {
    const CivilTime t = ToCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%06lldZ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.microsecond);
    return text;
}

AnsiString JournalFileName(std::chrono::system_clock::time_point time) {
    const CivilTime t = ToCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02u%02u%02u-%06lld", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.microsecond);
    return AnsiString(text) + kExtension;
}

}  // namespace tarnwick
