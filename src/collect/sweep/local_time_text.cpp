/*
 * Formats a time point as local RFC 3339 text, with the offset worked out for that very moment so
 * that daylight saving is respected.
 */
#include "collect/sweep/local_time_text.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/time_text.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;

seconds local_offset_at(system_clock::time_point time) {
    const std::time_t t = system_clock::to_time_t(time);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
    // Reading the local fields as if they were UTC gives the offset as a difference: 14:00 local
    // at 12:00 UTC gives 7200 seconds.
    return seconds(_mkgmtime(&local) - t);
#else
    localtime_r(&t, &local);
    return seconds(local.tm_gmtoff);
#endif
}

}  // namespace

std::string rfc3339_text(system_clock::time_point time, seconds utc_offset) {
    const auto wall = time_point_cast<nanoseconds>(time) + utc_offset;
    // Rounds down, not towards zero, so the fraction stays non-negative even before 1970.
    const auto whole = floor<seconds>(wall);
    const auto nanos = (wall - whole).count();

    std::string text = date_time_text(whole);
    if (nanos % 1'000'000 == 0 && nanos != 0) text += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0 && nanos != 0) text += fmt::format(".{:06}", nanos / 1'000);
    else if (nanos != 0) text += fmt::format(".{:09}", nanos);

    // The sign is split off first: -5400 seconds is -90 minutes, written "-01:30".
    const auto offset_minutes = duration_cast<minutes>(utc_offset).count();
    const auto magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    text += fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string local_time_text_now() {
    const auto now = system_clock::now();
    return rfc3339_text(now, local_offset_at(now));
}

}  // namespace kestrune
