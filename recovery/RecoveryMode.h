#pragma once

namespace tarnwick {

// Whether a run writes: a pass, an undo and the sinks that render them are told which.
enum class RecoveryMode {
    Repair,  // rewrite stale paths and save the files
    DryRun,  // report what a repair would change, and write nothing
};

}  // namespace tarnwick
