// Calendar date and time of day as text.
#pragma once

#include <chrono>
#include <string>

namespace kestrune {

// "2024-05-01T13:45:30": the time point's date and time of day, whole
// seconds, with no zone (the caller shifts it to the wall time it means).
std::string date_time_text(std::chrono::sys_seconds time);

}  // namespace kestrune
