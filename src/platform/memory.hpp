// Giving memory back to the system.
#pragma once

namespace kestrune::platform {

// Returns the heap's free pages to the system. Freed memory otherwise stays
// with the process, so after a burst of work (a large event pass) the idle
// program would keep the size of its peak.
void release_free_memory();

// Keeps the heap to a few arenas for all threads, so that the memory one
// thread frees can serve the next thread's work and a trim reaches it (glibc
// otherwise gives up to eight arenas per core to threads that meet on a lock,
// and each keeps what it once held), and gives large blocks mappings of their
// own, which go back to the system as soon as they are freed. Call it first,
// before other threads start.
void configure_heap();

}  // namespace kestrune::platform
