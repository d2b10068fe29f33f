#include "platform/FolderFlushes.h"

#include <memory>

namespace tarnwick {

// Each rename is written through as it is made, so nothing waits here.
struct FolderFlushes::Pending {};
struct FolderFlushes::Unsettled {};

FolderFlushes::FolderFlushes(WriterThreads* writers) : writers_(writers) {}

FolderFlushes::~FolderFlushes() {
    Flush();
}

void FolderFlushes::Add(std::unique_ptr<Pending>) {}

void FolderFlushes::Flush() {}

}  // namespace tarnwick
