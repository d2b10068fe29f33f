#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarnwick {
namespace {

#ifdef _WIN32
int PriorityOfThisThread() {
    return ::GetThreadPriority(::GetCurrentThread());
}
#else
// The nice value of the calling thread alone: higher is lower priority.
int PriorityOfThisThread() {
    return -::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}
#endif

// The priority drops for the thread that asks, not for the others of the process; on Linux
// a thread it then starts has the lower priority as well.
TEST(ThreadPriorityTest, LowersTheCallingThreadAlone) {
    const int before = PriorityOfThisThread();
#ifndef _WIN32
    // A test run started with `nice -n 19`, as on a busy machine, is already as low as a thread
    // can go, and nothing can show the step down.
    if (before == -19) {
        GTEST_SKIP() << "the test runs at the lowest priority already";
    }
#endif
    int lowered = before;
    int started = before;
    std::thread background([&] {
        LowerThreadPriority();
        lowered = PriorityOfThisThread();
        std::thread([&] { started = PriorityOfThisThread(); }).join();
    });
    background.join();
    EXPECT_LT(lowered, before);
    EXPECT_EQ(PriorityOfThisThread(), before);
#ifndef _WIN32
    EXPECT_EQ(started, lowered);
#endif
}

}  // namespace
}  // namespace tarnwick
