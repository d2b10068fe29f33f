#include "platform/FolderFlushes.h"

#include <memory>

namespace tarnwick {

FolderFlushes::FolderFlushes(unsigned threads) : threads_(threads) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

// Each rename is written through as it is made, so nothing waits here.
struct FolderFlushes::Pending {};

void FolderFlushes::Add(std::unique_ptr<Pending>) {}

void FolderFlushes::Flush() {
    pending_.clear();
}

}  // namespace tarnwick
