#pragma once

namespace tolvane::memory {

// Makes freed heap memory go back to the system as it is freed: large blocks are mapped on their
// own, and free space at the end of every thread's arena is returned. Without it the C library
// raises both limits after the first large block is freed, and each thread that decoded a catalog
// keeps as much as it freed. Call it once, before the first large allocation.
void returnFreedPromptly();

// Hands the heap memory freed so far back to the system, from every thread's arena. Costs a walk
// over the free lists: call it after a large list is replaced, not in a loop.
void releaseFreed();

}  // namespace tolvane::memory
