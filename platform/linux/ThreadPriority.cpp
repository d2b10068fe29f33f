#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

void LowerThreadPriority() {
    // Linux keeps a nice value for each thread, and PRIO_PROCESS with a thread's id sets that
    // thread's alone. Five steps leave it about a third of the processor against a thread of
    // normal priority that wants it all, which is enough for a window to answer at once.
    constexpr int kSteps = 5;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, nice + kSteps);
    }
}

}  // namespace tarnwick
