#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace tarnwick {

// What one run of tarnwick-cli gave.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs tarnwick-cli with `arguments` to its end; a run that outlasts `limit` fails the test.
inline CliRun RunCliToEnd(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    ChildProcess child(TARNWICK_CLI, arguments);
    EXPECT_TRUE(child.Wait(limit)) << "tarnwick-cli did not end";
    return CliRun{child.ExitStatus(), child.Out(), child.Err()};
}

}  // namespace tarnwick
