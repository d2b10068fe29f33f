#pragma once

#include "recovery/RepairExecEntry.h"

namespace tarnwick {

// One game folder as read ahead of its turn: its outcome and, where that is a rewrite, the file
// with the new content staged where that could be done.
struct PreparedFolder : InspectedEntry {
    bool outOfRoom = false;  // the rewrite could not be staged: the disk is full
};

}  // namespace tarnwick
