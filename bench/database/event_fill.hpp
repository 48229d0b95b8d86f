// A large, realistic event table for the benchmarks: thirty days of events
// from a few logs and providers, ending in a burst of recent errors that the
// alert query finds.
#pragma once

#include <chrono>

#include "core/result.hpp"

namespace kestrune::bench {

// The newest rows are the recent serious events.
inline constexpr long kRecentAlertRows = 1000;

// How the generated events differ from one another.
enum class EventMix {
    // Every event different.
    Even,
    // As real logs: 0.35% of the events in groups of two alike in every
    // column but their keys (in 845 recorded events, 3 such pairs of
    // filtering-platform audits), the newest event among them.
    Twins,
    // As Twins, with nine events in ten from one provider, as on a machine
    // whose security audit writes most of its log.
    Skewed,
};

// KESTRUNE_BENCH_EVENTS: "even" (or unset), "twins" or "skewed"; ends the
// process on any other text.
EventMix event_mix_from_environment();

// Writes `rows` events into event_logs of the storage in use (init_database
// must have run), in transactions of 5000; the recent ones end at `now`. A
// twin counts among the rows and follows its event.
Status fill_event_logs(long rows, std::chrono::system_clock::time_point now, EventMix mix = EventMix::Even);

}  // namespace kestrune::bench
