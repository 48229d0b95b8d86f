// The time stamp of the rows a sweep writes: local time as RFC 3339 text.
#pragma once

#include <chrono>
#include <string>

namespace kestrune {

// "2024-05-01T13:45:30.123+02:00": the wall time at `utc_offset`, a fraction
// of 3, 6 or 9 digits (the fewest that hold it exactly; none when it is
// zero), and the offset as a sign, hours and minutes (never "Z").
std::string rfc3339_text(std::chrono::system_clock::time_point time, std::chrono::seconds utc_offset);

// The current time at the machine's local offset.
std::string local_time_text_now();

}  // namespace kestrune
