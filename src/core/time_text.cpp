/*
 * Splits a time point into calendar date and time of day and prints both zero-padded.
 */
#include "core/time_text.hpp"

#include <fmt/format.h>

namespace kestrune {

std::string date_time_text(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    // floor rounds down even before 1970, keeping the time of day non-negative: -1 second gives
    // 1969-12-31T23:59:59.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

}  // namespace kestrune
