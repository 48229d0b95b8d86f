// The commands by which a page places, sizes and closes its own window, and
// ends the application.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "shell/window_control.hpp"

namespace kestrune {

struct SnapTarget {
    std::string_view id;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t width;
    std::uint32_t height;
    std::string_view label;
};

// Left and right halves, then the top-left and top-right quarters.
std::vector<SnapTarget> snap_targets(const MonitorGeometry& monitor);
nlohmann::ordered_json snap_target_json(const SnapTarget& target);

Result<nlohmann::json> is_maximized(WindowControl& window);
Result<nlohmann::json> maximize(WindowControl& window);
Result<nlohmann::json> unmaximize(WindowControl& window);
Result<nlohmann::json> restore(WindowControl& window);
Result<nlohmann::json> toggle_maximize(WindowControl& window);
Result<nlohmann::json> minimize(WindowControl& window);
Result<nlohmann::json> close(WindowControl& window);
Result<nlohmann::json> exit_app(AppControl& app);
Result<nlohmann::json> snap_left(WindowControl& window);
Result<nlohmann::json> snap_right(WindowControl& window);
Result<nlohmann::ordered_json> get_snap_targets(WindowControl& window);

}  // namespace kestrune
