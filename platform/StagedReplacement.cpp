#include "platform/StagedReplacement.h"

#include <utility>

// What the staged replacement of both platforms shares. Each platform's StagedReplacement.cpp
// defines the staged State, with the members that look inside it: Stage, TargetHolds, Commit,
// Discard and the freeing of a State.

namespace tarnwick {

StagedReplacement::StagedReplacement() = default;

StagedReplacement::~StagedReplacement() {
    Discard();
}

StagedReplacement::StagedReplacement(StagedReplacement&&) noexcept = default;

StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
    if (this != &other) {
        Discard();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool StagedReplacement::Staged() const {
    return state_ != nullptr;
}

Status ReplaceFileContent(const AnsiString& path, const AnsiString& content) {
    StagedReplacement replacement;
    if (Status staged = replacement.Stage(path, content); !staged.ok()) {
        return staged;
    }
    return replacement.Commit();
}

}  // namespace tarnwick
