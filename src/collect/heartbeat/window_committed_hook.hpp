// The point of an event-log pass where a test may cut it short: right after
// a window's rows are committed and before their marks are stored, where a
// crash could most easily lose an event or store one twice. Only code arms
// it and the product never does, so no setting or environment variable a
// user could touch reaches it; a test program arms it to stop there and be
// killed.
#pragma once

#include <cstddef>

namespace kestrune {

// Called on the collection thread with the window's number in its pass (from 1).
using WindowCommittedHook = void (*)(std::size_t window);

void arm_window_committed_hook(WindowCommittedHook hook);

// Runs the armed hook, if any.
void window_committed(std::size_t window);

}  // namespace kestrune
