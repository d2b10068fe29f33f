#include "ChildProcess.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <chrono>

namespace {

using std::chrono::milliseconds;

TEST(ChildProcessTest, KeepsOutputAndErrorApartWithTheExitStatus) {
    // More than a pipe holds on standard error, while standard output waits behind it.
    ChildProcess child("/bin/sh", {"-c", "head -c 300000 /dev/zero >&2; printf out; exit 3"});
    ASSERT_TRUE(child.Wait(milliseconds(60000)));
    EXPECT_EQ(child.ExitStatus(), 3);
    EXPECT_EQ(child.TermSignal(), 0);
    EXPECT_EQ(child.Out(), "out");
    EXPECT_EQ(child.Err().size(), 300000u);

    EXPECT_EQ(RunProgram("/nonexistent/program", {}).status, 127);
}

TEST(ChildProcessTest, AChildStillRunningAtTheLimitIsKilled) {
    ChildProcess child("/bin/sh", {"-c", "printf started; exec sleep 60"});
    // The limit is met only once the child is known to be running.
    ASSERT_TRUE(child.WaitFor([](const std::string& out, const std::string&) {
        return out == "started";
    }, milliseconds(60000)));
    EXPECT_FALSE(child.Wait(milliseconds(300)));
    EXPECT_EQ(child.Out(), "started");
    EXPECT_EQ(child.TermSignal(), SIGKILL);
    EXPECT_EQ(child.ExitStatus(), -1);
}

TEST(ChildProcessTest, WaitForEndsAtTheSignOrAtTheEndWithout) {
    const auto saysReady = [](const std::string&, const std::string& err) {
        return err.find("ready\n") != std::string::npos;
    };
    // The wait ends at the sign and leaves the child running.
    ChildProcess waiting("/bin/sh", {"-c", "printf 'ready\n' >&2; printf more; exec sleep 60"});
    ASSERT_TRUE(waiting.WaitFor(saysReady, milliseconds(60000)));
    EXPECT_EQ(waiting.Err(), "ready\n");
    waiting.Kill();
    ASSERT_TRUE(waiting.Wait(milliseconds(60000)));
    EXPECT_EQ(waiting.TermSignal(), SIGKILL);

    // A child that ends without the sign ends the wait, and its output is kept.
    ChildProcess silent("/bin/sh", {"-c", "printf 'not yet' >&2; exit 4"});
    EXPECT_FALSE(silent.WaitFor(saysReady, milliseconds(60000)));
    ASSERT_TRUE(silent.Wait(milliseconds(60000)));
    EXPECT_EQ(silent.ExitStatus(), 4);
    EXPECT_EQ(silent.Err(), "not yet");
}

TEST(ChildProcessTest, WaitEndsWhenTheChildIsReapedElsewhere) {
    // With SIGCHLD ignored the system reaps every child itself, and waitpid finds none.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    ChildProcess child("/bin/sh", {"-c", "printf out"});
    const bool ended = child.Wait(milliseconds(60000));
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_TRUE(ended);
    EXPECT_EQ(child.Out(), "out");
    EXPECT_EQ(child.ExitStatus(), -1);
}

}  // namespace
#endif
