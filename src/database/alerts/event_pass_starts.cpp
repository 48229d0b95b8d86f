/*
 * Moves the last start into the older slot before overwriting it, under a mutex that readers
 * share, so they never see the pair half shifted.
 */
#include "database/alerts/event_pass_starts.hpp"

namespace kestrune {

void EventPassStarts::record(TimePoint start) {
    std::lock_guard lock(mutex_);
    before_last_ = last_;
    last_ = start;
}

std::optional<EventPassStarts::TimePoint> EventPassStarts::before_last() const {
    std::lock_guard lock(mutex_);
    return before_last_ ? before_last_ : last_;
}

EventPassStarts& event_pass_starts() {
    static EventPassStarts starts;
    return starts;
}

}  // namespace kestrune
