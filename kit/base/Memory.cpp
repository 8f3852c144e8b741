#include "kit/base/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvane::memory {

void releaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tolvane::memory
