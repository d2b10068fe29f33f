#include "base/WriterThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ThreadFileTable.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define TARNWICK_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace tarnwick {
namespace {

TEST(WriterThreadsTest, RunRaisesWhatTheCallRaisedAndRunsCallsFromManyThreadsAtOnce) {
    WriterThreads writers(3);
    EXPECT_THROW(writers.Run([] { throw std::runtime_error("refused"); }), std::runtime_error);

    std::atomic<int> done{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                int ran = 0;
                writers.Run([&] { ++ran; });
                // Run returns once the call has ended, never before.
                EXPECT_EQ(ran, 1);
                ++done;
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(done.load(), 800);
}

// Calls left to the threads are all run, each once, by the time the object is gone, whether or
// not they were begun when it went.
TEST(WriterThreadsTest, EveryCallPostedHasRunWhenTheObjectIsGone) {
    std::atomic<int> ran{0};
    {
        WriterThreads writers(2);
        for (int i = 0; i < 1000; ++i) {
            writers.Post([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 1000);
}

#ifndef _WIN32
// The device that `fd` is open on here, or 0 when it is not open here.
dev_t DeviceOpenHere(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_rdev : 0;
}

dev_t DeviceOf(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_rdev : 0;
}

// A thread with a table of its own opens a file for other threads through the writer threads:
// that file is open on the thread that made them, and one it opens itself is not (the two may
// well have the same number, each in its own table).
TEST(WriterThreadsTest, AFileOpenedThroughThemIsOpenForTheOtherThreadsOfTheProcess) {
    WriterThreads writers(2);
    int shared = -1;
    int own = -1;
    bool ownTable = false;
    std::thread worker([&] {
        ownTable = KeepOwnFileTable();
        own = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        writers.Run([&] { shared = ::open("/dev/null", O_RDONLY | O_CLOEXEC); });
        EXPECT_EQ(DeviceOpenHere(own), DeviceOf("/dev/zero"));
    });
    worker.join();
    ASSERT_TRUE(ownTable);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(DeviceOpenHere(shared), DeviceOf("/dev/null"));
#ifndef TARNWICK_TEST_THREAD_SANITIZER
    // Under ThreadSanitizer the table stays shared (KeepOwnFileTable says why).
    EXPECT_NE(DeviceOpenHere(own), DeviceOf("/dev/zero"));
#else
    ::close(own);
#endif
    ::close(shared);
}
#endif

}  // namespace
}  // namespace tarnwick
