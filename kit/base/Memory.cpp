#include "kit/base/Memory.h"

#include <cstdlib>  // defines __GLIBC__ on the C library that has the calls below

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

namespace {

// The whole pages inside a block: a page it shares with another mapping is left alone.
struct Pages {
    void* begin = nullptr;
    size_t size = 0;
};

Pages wholePagesOf(const void* data, size_t size) {
    if (data == nullptr) return {};
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin) return {};
    return {reinterpret_cast<void*>(begin), end - begin};
}

}  // namespace

void prefault(void* data, size_t size) {
    if (size < (size_t{1} << 20)) return;
    const Pages pages = wholePagesOf(data, size);
    if (pages.size == 0) return;
    ::madvise(pages.begin, pages.size, MADV_HUGEPAGE);
    ::madvise(pages.begin, pages.size, MADV_POPULATE_WRITE);
}

}  // namespace tolvane::memory
