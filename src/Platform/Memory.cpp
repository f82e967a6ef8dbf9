#include "Platform/Memory.h"

#include <malloc.h>

// Under a sanitizer its own allocator holds the heap: glibc's is not in use, and
// trimming it from a worker thread as another thread ends upsets glibc's count of
// the threads attached to its arenas.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QUELTO_TUNES_GLIBC_MALLOC 1
#endif

namespace Platform::Memory {
void giveBack() {
#if QUELTO_TUNES_GLIBC_MALLOC
    ::malloc_trim(0);
#endif
}

void giveBackAsFreed() {
#if QUELTO_TUNES_GLIBC_MALLOC
    // The allocator's own starting values, kept fixed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    ::mallopt(M_MXFAST, 0);
#endif
}
}  // namespace Platform::Memory
