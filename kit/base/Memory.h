#pragma once

#include <cstddef>

namespace tolvane::memory {

// Makes freed heap memory go back to the system as it is freed: large blocks are mapped on their
// own, and free space at the end of every thread's arena is returned. Without it the C library
// raises both limits after the first large block is freed, and each thread that decoded a catalog
// keeps as much as it freed. Call it once, before the first large allocation.
void returnFreedPromptly();

// Hands the heap memory freed so far back to the system, from every thread's arena. Costs a walk
// over the free lists: call it after a large list is replaced, not in a loop.
void releaseFreed();

// Makes the pages of a large block at once (as huge pages where the system offers them) rather than
// one fault at a time as they are first written: for blocks of megabytes the faults cost more than
// filling them. Blocks under a megabyte are left as they are.
void prefault(void* data, size_t size);

}  // namespace tolvane::memory
