#pragma once

namespace tarnwick {

// Raised by the work on one item of a run (a game folder of a pass) when a stop is asked for
// meanwhile. Nothing of the item has been written or staged then. Not an Exception: it reports
// no failure.
class EPassStopped {};

}  // namespace tarnwick
