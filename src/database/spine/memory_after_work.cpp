#include "database/spine/memory_after_work.hpp"

#include <chrono>

#include "core/after_burst.hpp"
#include "database/spine/pool_registry.hpp"
#include "platform/memory.hpp"

namespace kestrune {

void release_memory_after_work() {
    // Never destroyed: work may still end while the process ends.
    static auto* after_work = new AfterBurst(std::chrono::seconds(1), std::chrono::seconds(10), [] {
        // Pages cached by idle connections lie among everything else in the
        // heap: as long as they stay, the free memory around them cannot go.
        release_idle_pool_memory();
        platform::release_free_memory();
    });
    after_work->note();
}

}  // namespace kestrune
