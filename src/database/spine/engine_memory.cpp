#include "database/spine/engine_memory.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

// What the engine has allocated on this thread, net, since the innermost
// bound began, and how much it may.
struct ThreadBound {
    bool active = false;
    bool reached = false;
    bool past_deadline = false;
    std::int64_t held = 0;
    std::int64_t limit = 0;
    std::chrono::steady_clock::time_point stop_at{};
};

thread_local ThreadBound bound;

// Each block starts with its size, as the engine's own allocator keeps it
// where the system tells no block's size; 8 bytes keep the engine's
// alignment.
constexpr std::size_t kHeader = 8;

std::int64_t block_size(void* block) {
    std::int64_t size = 0;
    std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
    return size;
}

void* with_header(void* raw, std::int64_t size) {
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    return static_cast<char*>(raw) + kHeader;
}

// Whether `more` bytes may be taken on this thread, for a block of `size`;
// notes when not.
bool may_take(std::int64_t more, std::int64_t size) {
    if (!bound.active || more <= 0) return true;
    if (size >= static_cast<std::int64_t>(ScopedEngineMemoryBound::kLargeAllocation) &&
        (bound.past_deadline || std::chrono::steady_clock::now() >= bound.stop_at)) {
        bound.past_deadline = true;
        return false;
    }
    if (bound.held + more <= bound.limit) return true;
    bound.reached = true;
    return false;
}

int round_up(int size) { return (size + 7) & ~7; }

void* allocate(int size) {
    const std::int64_t rounded = round_up(size);
    if (!may_take(rounded, rounded)) return nullptr;
    void* block = with_header(std::malloc(static_cast<std::size_t>(rounded) + kHeader), rounded);
    if (block != nullptr && bound.active) bound.held += rounded;
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    if (bound.active) bound.held -= block_size(block);
    std::free(static_cast<char*>(block) - kHeader);
}

void* reallocate(void* block, int size) {
    const std::int64_t rounded = round_up(size), previous = block_size(block);
    if (!may_take(rounded - previous, rounded)) return nullptr;
    void* moved = with_header(std::realloc(static_cast<char*>(block) - kHeader, static_cast<std::size_t>(rounded) + kHeader),
                              rounded);
    if (moved != nullptr && bound.active) bound.held += rounded - previous;
    return moved;
}

int size_of(void* block) { return block == nullptr ? 0 : static_cast<int>(block_size(block)); }

int start(void*) { return SQLITE_OK; }
void stop(void*) {}

bool install() {
    static const sqlite3_mem_methods methods{allocate, release, reallocate, size_of, round_up, start, stop, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

// Before main: the engine may be configured only before it starts, and the
// program starts it on its first connection. SQLCipher wraps whatever
// allocator the engine has when it starts (to wipe what it frees, when so
// told), so it wraps this one.
const bool installed = install();

}  // namespace

bool engine_memory_bounded() { return installed; }

ScopedEngineMemoryBound::ScopedEngineMemoryBound(std::size_t bytes, std::chrono::steady_clock::time_point stop_at)
    : previous_limit_(bound.limit),
      previous_held_(bound.held),
      previous_stop_at_(bound.stop_at),
      previous_reached_(bound.reached),
      previous_past_deadline_(bound.past_deadline),
      previous_active_(bound.active) {
    const auto own = static_cast<std::int64_t>(std::min<std::size_t>(bytes, INT64_MAX / 2));
    // Inside an outer bound, what is left of it may be less.
    bound.limit = bound.active ? std::min(own, bound.limit - bound.held) : own;
    bound.stop_at = bound.active ? std::min(stop_at, bound.stop_at) : stop_at;
    bound.held = 0;
    bound.reached = false;
    bound.past_deadline = false;
    bound.active = true;
}

ScopedEngineMemoryBound::~ScopedEngineMemoryBound() {
    const ThreadBound inner = bound;
    bound.limit = previous_limit_;
    bound.stop_at = previous_stop_at_;
    bound.held = previous_held_ + (previous_active_ ? inner.held : 0);
    bound.reached = previous_reached_ || (previous_active_ && inner.reached);
    bound.past_deadline = previous_past_deadline_ || (previous_active_ && inner.past_deadline);
    bound.active = previous_active_;
}

bool ScopedEngineMemoryBound::reached() const { return bound.reached; }

bool ScopedEngineMemoryBound::past_deadline() const { return bound.past_deadline; }

}  // namespace kestrune
