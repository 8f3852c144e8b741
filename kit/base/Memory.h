#pragma once

namespace tolvane::memory {

// Hands the heap memory freed so far back to the system, from every thread's arena. Freed memory
// otherwise stays with the process, and after a large list is replaced that is as much again as
// the list. Costs a walk over the free lists: call it after such a replacement, not in a loop.
void releaseFreed();

}  // namespace tolvane::memory
