#pragma once

#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// One game folder as read ahead of its turn: its outcome and, where that is a rewrite, the file
// with the new content staged where that could be done.
struct PreparedFolder : InspectedEntry {
    // The rewrite could not be staged: it is done again in one go in its turn.
    bool unstaged = false;
    bool outOfRoom = false;  // ... because the disk is full
};

}  // namespace tarnwick
