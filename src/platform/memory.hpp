// Giving memory back to the system.
#pragma once

namespace kestrune::platform {

// Returns the heap's free pages to the system. Freed memory otherwise stays
// with the process, so after a burst of work (a large event pass) the idle
// program would keep the size of its peak.
void release_free_memory();

}  // namespace kestrune::platform
