// The collected tables that the pages may read through a table query.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrune {

inline constexpr std::array<std::string_view, 6> EXPOSED_TABLES{
    "task_info", "event_logs", "process_info", "service_info", "startup_apps", "device_drivers",
};

// The exposed table whose name equals the requested one lower-cased, in the
// spelling of the list; none for any other name.
std::optional<std::string_view> exposed_table(std::string_view requested);

}  // namespace kestrune
