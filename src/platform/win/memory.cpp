#include "platform/memory.hpp"

#include <malloc.h>

namespace kestrune::platform {

// The C runtime's heap compacts and decommits its free blocks.
void release_free_memory() { _heapmin(); }

// The process heap is one heap for every thread already.
void limit_heap_arenas() {}

}  // namespace kestrune::platform
