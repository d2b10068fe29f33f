/*
 * Goes through a journal once in large pieces and remembers of each entry only the offset and
 * length of its line, then gives entries back by reading those lines again. The constructor opens
 * the file and scans it, the scan hands whole lines to the parsers of JournalReader.cpp, and a
 * last pass marks the entries whose path a later entry names again. NewestFirst then lists the
 * numbers to pass to Entry, whose reads share one cached block. Entry needs the file open, while
 * MarkUndone works from the name and whole size that the scan kept, so it can come after Close.
 */
#include "recovery/JournalIndex.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "recovery/JournalEntry.h"
#include "text/Exception.h"

namespace tarnwick {

namespace {

// The journal is read forwards in pieces of this size, and backwards in blocks of a quarter.
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kBlock = kPiece / 4;

[[noreturn]] void Unreadable(const AnsiString& why) {
    throw Exception("cannot read the undo journal: " + why);
}

}  // namespace

JournalIndex::JournalIndex(const OwnFolder& folder, const AnsiString& name, bool entries) {
    file_.name = name;
    StorageRoot::ReadResult opened = StorageRoot::ReadResult::Failed;
    reader_ = folder.OpenToRead(name, opened);
    // The size is checked before anything is scanned. On either failure places_ stays empty, so
    // NewestFirst gives nothing and Entry raises.
    if (reader_ == nullptr || reader_->Size() > kJournalReadLimit) {
        file_.state = JournalFile::State::Unusable;
        file_.problem = reader_ != nullptr                           ? "it is too large"
                        : opened == StorageRoot::ReadResult::NotFile ? "it is not a plain file"
                                                                     : "it cannot be read";
        reader_.reset();
        return;
    }
    Scan(entries);
}

JournalIndex::~JournalIndex() = default;
JournalIndex::JournalIndex(JournalIndex&&) noexcept = default;
JournalIndex& JournalIndex::operator=(JournalIndex&&) noexcept = default;

void JournalIndex::Scan(bool entries) {
    const std::uint64_t size = reader_->Size();
    std::vector<std::pair<std::size_t, std::uint32_t>> hashes;
    AnsiString piece;
    AnsiString line;              // the line in hand, as far as it is read
    std::uint64_t lineStart = 0;  // its offset in the file
    bool tooLong = false;         // it is longer than kJournalLineLimit, and is not kept
    int number = 0;
    // A line may run over several pieces, so its text gathers in `line` while lineStart stays put.
    // A line that starts at 1048570 gets 6 bytes from the first piece; if its end is at index 10
    // of the second, it is 16 bytes long and the next one starts at 1048576 + 11 = 1048587.
    for (std::uint64_t at = 0; at < size;) {
        if (!reader_->ReadAt(at, kPiece, piece) || piece.empty()) {
            // An empty piece before the known size counts as a failure too, as `at` would not move
            // on. What was gathered so far is dropped except the name, so that half a journal is
            // not taken for a whole one.
            const AnsiString name = file_.name;
            file_ = JournalFile();
            file_.name = name;
            places_.clear();
            file_.state = JournalFile::State::Unusable;
            file_.problem = "it cannot be read";
            return;
        }
        std::size_t from = 0;
        while (from < piece.size()) {
            const std::size_t end = piece.find('\n', from);
            const std::size_t stop = end == AnsiString::npos ? piece.size() : end;
            if (!tooLong) {
                // Tested before the append, so the buffer holds at most the limit. The rest of a
                // longer line is skipped up to its end, and the line still counts in the
                // numbering.
                if (line.size() + (stop - from) > kJournalLineLimit) {
                    tooLong = true;
                    line.clear();
                    line.shrink_to_fit();
                } else {
                    line.append(piece, from, stop - from);
                }
            }
            if (end == AnsiString::npos) {
                break;
            }
            ++number;
            if (tooLong) {
                // Read as no line of a journal can be; the header's place makes it Unusable.
                Take("", lineStart, number, entries, hashes);
            } else {
                Take(line, lineStart, number, entries, hashes);
            }
            // Only the first line can set this state in Take, so a bad header ends the scan at
            // once.
            if (file_.state == JournalFile::State::Unusable) {
                return;
            }
            from = end + 1;
            lineStart = at + from;
            wholeSize_ = lineStart;
            line.clear();
            tooLong = false;
        }
        at += piece.size();
    }
    // A line is on disk before its file is replaced, so a line without its end never had a
    // write follow it.
    file_.cutShort = wholeSize_ < size;
    if (entries) {
        Deduplicate(hashes);
    }
}

void JournalIndex::Take(std::string_view line, std::uint64_t offset, int number, bool entries,
                        std::vector<std::pair<std::size_t, std::uint32_t>>& hashes) {
    if (number == 1) {
        file_.state = ParseJournalHeader(line, file_) ? JournalFile::State::Usable
                                                      : JournalFile::State::Unusable;
        return;
    }
    // Only the marker's line holds the key; a value holds the quote before it escaped.
    if (!entries && line.find("\"undone\"") == std::string_view::npos) {
        return;
    }
    JournalEntry entry;
    switch (ParseJournalLine(line, entries ? &entry : nullptr)) {
        case JournalLine::Undone:
            file_.undone = true;
            break;
        case JournalLine::Entry:
            if (entries) {
                // The number is taken before the place is added, so it is the index that the place
                // is about to get.
                hashes.emplace_back(std::hash<std::string_view>{}(entry.path),
                                    static_cast<std::uint32_t>(places_.size()));
                places_.push_back(Place{offset, static_cast<std::uint32_t>(line.size())});
                ++file_.entryCount;
            }
            break;
        case JournalLine::Unreadable:
            if (entries) {
                file_.unreadableLines.push_back(number);
            }
            break;
    }
}

// Keeps hashes instead of paths and compares real paths only where hashes meet. Say entries 0 and
// 3 name a, and entry 2 names b with the same hash: sorted by path and number they are (a,0),
// (a,3), (b,2), so only 0 is superseded.
void JournalIndex::Deduplicate(std::vector<std::pair<std::size_t, std::uint32_t>>& hashes) {
    superseded_.assign(places_.size(), false);
    std::sort(hashes.begin(), hashes.end());
    // Entries of one hash are few; only they are read again, to tell their paths apart exactly.
    for (std::size_t first = 0; first < hashes.size();) {
        std::size_t last = first + 1;
        while (last < hashes.size() && hashes[last].first == hashes[first].first) {
            ++last;
        }
        if (last - first > 1) {
            std::vector<std::pair<AnsiString, std::uint32_t>> paths;
            for (std::size_t i = first; i < last; ++i) {
                JournalEntry entry;
                if (ParseJournalLine(LineAt(places_[hashes[i].second]), &entry) !=
                    JournalLine::Entry) {
                    Unreadable("it changed while it was read");
                }
                paths.emplace_back(std::move(entry.path), hashes[i].second);
            }
            // Newest last within each path: all but that one are superseded.
            std::sort(paths.begin(), paths.end());
            for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
                if (paths[i].first == paths[i + 1].first) {
                    superseded_[paths[i].second] = true;
                }
            }
        }
        first = last;
    }
    hashes.clear();
    hashes.shrink_to_fit();
}

std::vector<std::uint32_t> JournalIndex::NewestFirst() const {
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = places_.size(); i-- > 0;) {
        if (!superseded_[i]) {
            numbers.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return numbers;
}

AnsiString JournalIndex::LineAt(const Place& place) {
    if (reader_ == nullptr) {
        Unreadable("it is closed");
    }
    const std::uint64_t end = place.offset + place.length;
    // With a block of 262144 bytes, a line of 500 bytes at 900000 ends at 900500 and is read from
    // 638356 on, so the entries before it come from memory. A line longer than a block is read
    // from its own start, whole.
    if (place.offset < blockStart_ || end > blockStart_ + block_.size()) {
        // Backwards: the block ends with this line and holds those before it.
        const std::uint64_t start =
            std::min<std::uint64_t>(place.offset, end > kBlock ? end - kBlock : 0);
        if (!reader_->ReadAt(start, static_cast<std::size_t>(end - start), block_) ||
            block_.size() != end - start) {
            // An emptied block covers no entry's line, so the next call reads the file again
            // instead of using half-filled bytes.
            block_.clear();
            Unreadable("it cannot be read");
        }
        blockStart_ = start;
    }
    return block_.substr(static_cast<std::size_t>(place.offset - blockStart_), place.length);
}

JournalEntry JournalIndex::Entry(std::uint32_t number) {
    JournalEntry entry;
    // The range test comes first, as it guards the index into places_.
    if (number >= places_.size() ||
        ParseJournalLine(LineAt(places_[number]), &entry) != JournalLine::Entry) {
        Unreadable("it changed while it was read");
    }
    return entry;
}

void JournalIndex::Close() {
    reader_.reset();
    block_.clear();
    block_.shrink_to_fit();
}

bool JournalIndex::MarkUndone(const OwnFolder& folder, const AnsiString& time,
                              const AnsiString& by) const {
    // Keeping only wholeSize_ bytes drops a last line without its end, so the mark starts on a
    // line of its own.
    return folder.IsOpen() &&
           folder.RewriteKeeping(file_.name, wholeSize_, EncodeUndone(time, by) + "\n").ok();
}

}  // namespace tarnwick
