#include "platform/memory.hpp"

#include <malloc.h>

namespace kestrune::platform {

// glibc trims every arena, the worker threads' included.
void release_free_memory() { malloc_trim(0); }

// Two arenas: the flood of page queries measured 4 GB that stayed with one
// arena per thread; threads that mostly wait on SQLite lose little to the lock.
void limit_heap_arenas() { mallopt(M_ARENA_MAX, 2); }

}  // namespace kestrune::platform
