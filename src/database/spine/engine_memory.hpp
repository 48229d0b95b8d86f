// The engine's allocator, which can bound what the work of one thread
// allocates, in size and in time. One page query can otherwise make the
// engine hold gigabytes: every value a row builds stays in its register until
// the row ends, and a sort keeps its rows in memory. A bound for the whole
// process would also fail the collection's writes and the alerts, so the
// bound is the query's own: while it runs on a thread, the engine's
// allocations on that thread count against it, and one that would go past it
// fails as the engine fails out of memory, which ends the statement and
// leaves the connection ready.
//
// The engine reads the clock only between rows, but every step that works
// on a long value makes one (a text built, joined, upper-cased, turned to
// hexadecimal: about a millisecond each at 1 MiB), so once the deadline has
// passed a large allocation fails too, and a row's run of such steps ends
// within one of them instead of running to the end of the row.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrune {

// Whether the allocator is the engine's: it is installed before the engine
// starts (when the program starts), and the engine takes no other once it
// has started.
bool engine_memory_bounded();

// Bounds what the engine allocates on this thread, net of what it frees
// there, to `bytes` from now until the end of the scope, and fails its
// allocations of kLargeAllocation or more from `stop_at` on. Scopes nest: an
// inner one counts against the outer one too.
class ScopedEngineMemoryBound {
public:
    // A value's, never a page of a file's (4 KiB) or the engine's own
    // bookkeeping, so a query that reads only what it has cached (or is
    // ending) is not failed for its last steps.
    static constexpr std::size_t kLargeAllocation = 64 << 10;

    ScopedEngineMemoryBound(std::size_t bytes, std::chrono::steady_clock::time_point stop_at);
    ScopedEngineMemoryBound(const ScopedEngineMemoryBound&) = delete;
    ScopedEngineMemoryBound& operator=(const ScopedEngineMemoryBound&) = delete;
    ~ScopedEngineMemoryBound();

    // Whether an allocation failed at this bound (or at an outer one).
    bool reached() const;
    // Whether an allocation failed for being made past the deadline. The
    // engine gets by without some (a page cache's first block), so only a
    // statement that failed was stopped by it.
    bool past_deadline() const;

private:
    std::int64_t previous_limit_;
    std::int64_t previous_held_;
    std::chrono::steady_clock::time_point previous_stop_at_;
    bool previous_reached_;
    bool previous_past_deadline_;
    bool previous_active_;
};

}  // namespace kestrune
