#pragma once

namespace tarnwick {

// Gives the memory that the process has freed back to the system, where the allocator keeps it
// for reuse otherwise (as glibc does in each thread's arena): after the work on a launcher far
// larger than usual, the process holds no more than it uses. Takes some milliseconds.
void ReturnFreedMemoryToTheSystem();

}  // namespace tarnwick
