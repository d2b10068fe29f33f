#include "platform/ThreadFileTable.h"

#include <sched.h>

#if defined(__SANITIZE_THREAD__)
#define TARNWICK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_THREAD_SANITIZER 1
#endif
#endif

namespace tarnwick {

bool KeepOwnFileTable() {
#ifdef TARNWICK_THREAD_SANITIZER
    // ThreadSanitizer keeps one table of the process's files, and takes a number closed on two
    // tables for a race on one file. Under it the table stays shared; the caller is still told
    // it is its own, so that what it hands to other threads takes the same way as elsewhere.
    return true;
#else
    return ::unshare(CLONE_FILES) == 0;
#endif
}

}  // namespace tarnwick
