#include "kit/base/Memory.h"

#include <cstdlib>  // defines __GLIBC__ on the C library that has the calls below

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvane::memory {

void returnFreedPromptly() {
#if defined(__GLIBC__)
    // The C library's own starting values; setting them keeps them from growing.
    constexpr int limit = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, limit);
    mallopt(M_TRIM_THRESHOLD, limit);
#endif
}

void releaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tolvane::memory
