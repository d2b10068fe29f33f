#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The result of an attempt to write a file: success, or the reason it failed as the user is to
// read it ("Permission denied", "the folder \"Alpha\" is not writable", "the disk is full").
struct FileWriteResult {
    AnsiString problem;  // empty when the write succeeded
    // The file is no longer the one that was read, or holds other bytes: someone changed it
    // meanwhile, and it was left as it is.
    bool changedMeanwhile = false;
    // The file, or a folder on its way, leads out of the games storage: nothing was written.
    bool outside = false;

    explicit operator bool() const { return problem.empty(); }
};

}  // namespace tarnwick
