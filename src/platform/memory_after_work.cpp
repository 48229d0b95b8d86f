#include "core/after_burst.hpp"
#include "platform/memory.hpp"

namespace kestrune::platform {

void release_free_memory_after_work() {
    // Never destroyed: work may still end while the process ends.
    static auto* after_work = new AfterBurst(std::chrono::seconds(1), std::chrono::seconds(10), release_free_memory);
    after_work->note();
}

}  // namespace kestrune::platform
