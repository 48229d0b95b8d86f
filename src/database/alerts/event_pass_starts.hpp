// When the last two event-log passes began, for the alert query.
//
// A pass runs 30 s after the previous one ended and stores what was created
// since the previous one read, so an event may be stored well over 15 s
// after its creation. The alert list reaches back to 15 s before the start
// of the pass before the last: every event stored by the last pass was
// created after that start, so each stays listed until the next pass
// begins, at least 30 s after its own pass, whatever passes and sweeps take.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace kestrune {

class EventPassStarts {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The collection thread, as a pass begins.
    void record(TimePoint start);

    // The start of the pass before the last; the last's while only one has
    // begun; nothing before the first.
    std::optional<TimePoint> before_last() const;

private:
    mutable std::mutex mutex_;
    std::optional<TimePoint> last_;
    std::optional<TimePoint> before_last_;
};

// The process's passes.
EventPassStarts& event_pass_starts();

}  // namespace kestrune
