#include "recovery/OrderedCommit.h"

#include <algorithm>
#include <span>
#include <utility>

namespace tarnwick {

namespace {

// The rewrites among the outcomes of `run`.
std::size_t RewritesIn(std::span<const PreparedFolder> run) {
    return static_cast<std::size_t>(std::count_if(run.begin(), run.end(), [](const auto& folder) {
        return folder.outcome.kind == Outcome::Changed;
    }));
}

}  // namespace

OrderedCommit::OrderedCommit(std::vector<PreparedFolder> run, PassJournal& journal,
                             const RecoveryContext& context, FolderFlushes& flushes, bool keepGoing)
    : run_(std::move(run)),
      journal_(journal),
      context_(context),
      flushes_(flushes),
      keepGoing_(keepGoing) {}

OrderedCommit::~OrderedCommit() {
    journal_.Withdraw(recorded_);
}

bool OrderedCommit::Record() {
    // On a nearly full disk, what is staged ahead takes the room that a rewrite and its journal
    // line need.
    if (run_.back().outOfRoom) {
        return false;
    }
    ready_ = LeftToRedo(run_.back()) ? run_.size() - 1 : run_.size();
    const std::size_t journaled = journal_.Record(std::span(run_).first(ready_), true);
    if (journaled == PassJournal::kNoRoom) {
        return false;
    }
    if (journaled < ready_) {
        // That one has become WriteFailed, and telling it ends the pass.
        ready_ = journaled + 1;
    } else {
        recorded_ = RewritesIn(std::span(run_).first(ready_));
    }
    return true;
}

const FolderOutcome* OrderedCommit::Next() {
    if (next_ == run_.size() || stopped_ || redo_) {
        return nullptr;
    }
    if (next_ > 0 && context_.StopRequested != nullptr && context_.StopRequested->load()) {
        stopped_ = true;
        return nullptr;
    }
    if (next_ == ready_) {
        redo_ = true;
        return nullptr;
    }
    PreparedFolder& member = run_[next_];
    if (member.outcome.kind != Outcome::Changed) {
        ++next_;
        return &member.outcome;
    }
    // The content was read a while ago; a launcher edited since must not get a rewrite of the
    // old one. Its line and those after it go, and it is done again.
    if (!member.file->StillAsRead()) {
        redo_ = true;
        return nullptr;
    }
    ++next_;
    CommitStagedRewrite(member, context_, flushes_);
    --recorded_;
    if (member.outcome.kind != Outcome::Changed) {
        RecordAnewFrom(next_);
    }
    return &member.outcome;
}

// After a rewrite that could not be made: its line and those after it go, and a pass that goes
// on records the later ones anew.
void OrderedCommit::RecordAnewFrom(std::size_t later) {
    journal_.Withdraw(recorded_ + 1);
    recorded_ = 0;
    if (!keepGoing_) {
        return;
    }
    const std::span<PreparedFolder> rest = std::span(run_).subspan(later, ready_ - later);
    if (const std::size_t journaled = journal_.Record(rest); later + journaled < ready_) {
        ready_ = later + journaled + 1;
    } else {
        recorded_ = RewritesIn(rest);
    }
}

}  // namespace tarnwick
