/*
 * Holds one process-wide hook pointer, null until armed; it is loaded once per call, then tested
 * and run.
 */
#include "collect/heartbeat/window_committed_hook.hpp"

#include <atomic>

namespace kestrune {
namespace {

std::atomic<WindowCommittedHook> armed{nullptr};

}  // namespace

void arm_window_committed_hook(WindowCommittedHook hook) { armed.store(hook); }

void window_committed(std::size_t window) {
    if (WindowCommittedHook hook = armed.load()) hook(window);
}

}  // namespace kestrune
