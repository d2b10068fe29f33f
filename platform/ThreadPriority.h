#pragma once

namespace tarnwick {

// Lets the calling thread give way to the other threads of normal priority, such as a window's,
// whenever the processor is contended; it runs as fast as before on an idle machine. Meant for
// background work beside a window. On Linux the threads it starts afterwards inherit the lower
// priority; on Windows they start at normal priority. A refusal by the system is ignored: the
// work merely keeps its priority.
void LowerThreadPriority();

}  // namespace tarnwick
