#include "platform/memory.hpp"

#include <malloc.h>

namespace kestrune::platform {

// glibc trims every arena, the worker threads' included.
void release_free_memory() { malloc_trim(0); }

}  // namespace kestrune::platform
