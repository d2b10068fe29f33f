#include "recovery/JournalWriter.h"

#include <utility>

#include "platform/FileSystem.h"
#include "recovery/JournalStore.h"

namespace tarnwick {

namespace {

// Two runs may start in the same microsecond, or a clock may be set back; a later name is tried
// this many times.
constexpr int kNameAttempts = 1000;

}  // namespace

JournalWriter::JournalWriter(AnsiString rootPath, JournalHeader header,
                             std::chrono::system_clock::time_point start)
    : rootPath_(std::move(rootPath)), header_(std::move(header)), start_(start) {
    header_.start = JournalTimeText(start_);
    header_.format = kJournalFormat;
}

JournalWriter::~JournalWriter() = default;

void JournalWriter::Fail(const AnsiString& reason) {
    failure_ = "cannot keep the undo journal: " + reason;
    file_.reset();
    throw EJournalException(failure_);
}

void JournalWriter::Record(const JournalEntry& entry) {
    if (!failure_.empty()) {
        throw EJournalException(failure_);
    }
    AnsiString reason;
    AnsiString lines;
    const bool first = !file_;
    if (first) {
        if (!MakeJournalFolder(rootPath_, reason)) {
            Fail(reason);
        }
        const AnsiString folder = JournalFolder(rootPath_);
        auto name = start_;
        for (int attempt = 0; !file_ && attempt < kNameAttempts; ++attempt) {
            bool exists = false;
            fileName_ = JournalFileName(name);
            file_ = DurableAppendFile::CreateNew(folder + fileName_, exists, reason);
            if (!file_ && !exists) {
                fileName_.clear();
                Fail(reason);
            }
            name += std::chrono::microseconds(1);
        }
        if (!file_) {
            fileName_.clear();
            Fail("no free file name in the journal folder");
        }
        // The header goes with the first entry, in one flush: a journal holds either both or
        // lines that a reader passes over.
        lines = EncodeHeader(header_) + "\n";
    }
    lines += EncodeEntry(entry) + "\n";
    if (!file_->Append(lines, reason)) {
        if (first) {
            // Nothing of it reached the disk: no journal is better than an empty one.
            file_.reset();
            RemoveFile(JournalFolder(rootPath_) + fileName_);
            fileName_.clear();
        }
        Fail(reason);
    }
}

}  // namespace tarnwick
