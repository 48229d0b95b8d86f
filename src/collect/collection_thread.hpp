// The collection thread's schedule: after a start delay it builds the
// channel list once, then runs the event-log pass, the inventory sweep and
// the channel-list refresh, each a fixed time after its previous run ended.
#pragma once

#include <chrono>
#include <functional>

#include "core/result.hpp"

namespace kestrune {

inline constexpr std::chrono::seconds START_DELAY{5};
inline constexpr std::chrono::seconds HEARTBEAT_INTERVAL{30};
inline constexpr std::chrono::seconds SWEEP_INTERVAL{300};
inline constexpr std::chrono::seconds CHANNEL_REFRESH_INTERVAL{3600};
inline constexpr std::chrono::seconds IDLE_TICK{1};

struct CollectionJobs {
    // Builds the shared channel list. An error ends collection; its text is
    // the line written on standard error.
    std::function<Status()> init_channel_list;
    std::function<Status()> run_heartbeat_pass;
    std::function<Status()> run_sweep;
    std::function<Status()> refresh_shared_channel_list;
};

struct SchedulerClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
    // Asked before every cycle; the collection thread's answer is always yes.
    std::function<bool()> keep_running;
};

// The monotonic clock, a real sleep and no end.
SchedulerClock steady_scheduler_clock();

// The body of the collection thread. Returns only when the channel list
// cannot be built (or keep_running says no). A job's error or exception
// changes nothing in the schedule; it is said on standard error with its
// causes when the job starts failing or fails otherwise ("The event-log pass
// failed: {error}"), and once when the job works again ("The event-log pass
// works again").
void collection_scheduler_loop(const CollectionJobs& jobs, const SchedulerClock& clock);

}  // namespace kestrune
