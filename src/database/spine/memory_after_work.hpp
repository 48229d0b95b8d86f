// Memory back after a burst of work. A flood of page queries, large messages
// from the pages and index builds leave what they used free in the heap, and
// the connections' page caches full; the idle program would keep its peak.
#pragma once

namespace kestrune {

// Notes that a piece of work ended (a command, an index build). Once none
// has ended for a second (or ten seconds after the first one not yet
// followed, under steady work), the idle connections' page caches are
// emptied and the heap's free pages go back to the system, on a thread of
// its own: once for a whole burst, never in the caller's way.
void release_memory_after_work();

}  // namespace kestrune
