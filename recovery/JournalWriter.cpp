#include "recovery/JournalWriter.h"

#include <algorithm>
#include <utility>

#include "recovery/JournalStore.h"

namespace tarnwick {

namespace {

// Two runs may start in the same microsecond, or a clock may be set back; a later name is tried
// this many times.
constexpr int kNameAttempts = 1000;

}  // namespace

JournalWriter::JournalWriter(const StorageRoot& root, JournalHeader header,
                             std::chrono::system_clock::time_point start)
    : root_(root), header_(std::move(header)), start_(start) {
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
    Record(std::vector<JournalEntry>{entry});
}

void JournalWriter::Record(const std::vector<JournalEntry>& entries) {
    if (entries.empty()) {
        return;
    }
    if (!failure_.empty()) {
        throw EJournalException(failure_);
    }
    AnsiString reason;
    AnsiString lines;
    const bool first = !file_;
    if (first) {
        // Through plain folders only: a journal folder that is a link takes no line.
        folder_ = OpenJournalFolder(root_, true, reason);
        if (!folder_.IsOpen()) {
            Fail(reason);
        }
        auto name = start_;
        for (int attempt = 0; !file_ && attempt < kNameAttempts; ++attempt) {
            bool exists = false;
            fileName_ = JournalFileName(name);
            file_ = folder_.CreateAppendFile(fileName_, exists, reason);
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
    std::vector<std::size_t> sizes;
    sizes.reserve(entries.size());
    for (const JournalEntry& entry : entries) {
        const std::size_t before = lines.size();
        lines += EncodeEntry(entry);
        lines += '\n';
        sizes.push_back(lines.size() - before);
    }
    if (const Status appended = file_->Append(lines); !appended.ok()) {
        if (first) {
            // Nothing of it reached the disk: no journal is better than an empty one.
            file_.reset();
            folder_.RemoveFile(fileName_);
            fileName_.clear();
        }
        // The journal is as it was before the call, and a run that lets go of what it holds on
        // the disk may try again.
        if (appended.Is(FailureKind::DiskFull)) {
            throw EJournalException("cannot keep the undo journal: " + appended.cause(),
                                    FailureKind::DiskFull);
        }
        Fail(appended.cause());
    }
    lineSizes_.insert(lineSizes_.end(), sizes.begin(), sizes.end());
}

void JournalWriter::Withdraw(std::size_t count) {
    count = std::min(count, lineSizes_.size());
    if (count == 0 || !file_) {
        return;
    }
    if (count == lineSizes_.size()) {
        // A journal of no change is no journal, as when the pass had changed nothing.
        file_.reset();
        folder_.RemoveFile(fileName_);
        fileName_.clear();
        lineSizes_.clear();
        return;
    }
    std::size_t bytes = 0;
    for (std::size_t i = lineSizes_.size() - count; i < lineSizes_.size(); ++i) {
        bytes += lineSizes_[i];
    }
    if (!file_->CutBack(bytes)) {
        failure_ = "cannot keep the undo journal: a line could not be taken back";
        file_.reset();
        return;
    }
    lineSizes_.resize(lineSizes_.size() - count);
}

}  // namespace tarnwick
