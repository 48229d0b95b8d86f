#include "platform/memory.hpp"

#include <malloc.h>

namespace kestrune::platform {

// glibc trims every arena, the worker threads' included.
void release_free_memory() { malloc_trim(0); }

void configure_heap() {
    // Two arenas: the flood of page queries measured 4 GB that stayed with
    // one arena per thread; threads that mostly wait on SQLite lose little to
    // the lock.
    mallopt(M_ARENA_MAX, 2);
    // A fixed threshold: glibc otherwise raises it to the largest block freed
    // so far (up to 32 MiB), and from then on such blocks (a 6 MiB message, a
    // large answer) stay in the heap once freed.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

}  // namespace kestrune::platform
