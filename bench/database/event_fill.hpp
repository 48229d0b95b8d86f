// A large, realistic event table for the benchmarks: thirty days of events
// from a few logs and providers, ending in a burst of recent errors that the
// alert query finds.
#pragma once

#include <chrono>

#include "core/result.hpp"

namespace kestrune::bench {

// The newest rows are the recent serious events.
inline constexpr long kRecentAlertRows = 1000;

// Writes `rows` events into event_logs of the storage in use (init_database
// must have run), in transactions of 5000; the recent ones end at `now`.
Status fill_event_logs(long rows, std::chrono::system_clock::time_point now);

}  // namespace kestrune::bench
