#include "platform/memory.hpp"

#include <malloc.h>

namespace kestrune::platform {

// The C runtime's heap compacts and decommits its free blocks.
void release_free_memory() { _heapmin(); }

// The process heap is one heap for every thread already, and gives large
// blocks back as they are freed.
void configure_heap() {}

}  // namespace kestrune::platform
