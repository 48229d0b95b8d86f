/*
 * Carries out the window commands by calls on the window control and wraps each outcome as JSON:
 * null for an action done, a value for a question answered, or the control's error passed on.
 * Snapping and the list of snap targets both start from the current monitor's geometry and halve
 * it by the same arithmetic, so a listed half is where the snap commands put the window. Nothing
 * is kept between calls.
 */
#include "app/window_commands.hpp"

#include <string>

namespace kestrune {

namespace {

Result<nlohmann::json> done(const Status& status) {
    if (!status) return fail(status.error());
    return nlohmann::json(nullptr);
}

// Halves drop the remainder, so an odd width leaves the last column uncovered.
Result<nlohmann::json> snap(WindowControl& window, bool right) {
    auto monitor = window.current_monitor();
    // The lookup has two layers: it may fail, or succeed without finding a monitor. Both are ruled
    // out before the double dereference below.
    if (!monitor) return fail(monitor.error());
    if (!*monitor) return fail("No monitor info available");
    const MonitorGeometry& m = **monitor;
    const std::uint32_t half = m.width / 2;
    // The sum is made unsigned because x is negative on a monitor left of the primary one: x -1920
    // and half 960 wrap to 2^32 - 960, which converts back to -960.
    const std::int32_t x = right ? static_cast<std::int32_t>(static_cast<std::uint32_t>(m.x) + half) : m.x;
    // Position comes first: if the move fails the size is left alone, but if sizing fails the
    // window stays where it was moved.
    if (auto moved = window.set_position(x, m.y); !moved) return fail(moved.error());
    return done(window.set_size(half, m.height));
}

}  // namespace

std::vector<SnapTarget> snap_targets(const MonitorGeometry& m) {
    const std::uint32_t half_width = m.width / 2;
    const std::uint32_t half_height = m.height / 2;
    const auto right_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.x) + half_width);
    // Ids and labels are views of string literals, so the targets stay valid after the return. A
    // 2560x1440 monitor at 0,0 gives a top-right target at 1280,0 of 1280x720.
    return {
        {"left", m.x, m.y, half_width, m.height, "Left"},
        {"right", right_x, m.y, half_width, m.height, "Right"},
        {"top-left", m.x, m.y, half_width, half_height, "Top-left"},
        {"top-right", right_x, m.y, half_width, half_height, "Top-right"},
    };
}

nlohmann::ordered_json snap_target_json(const SnapTarget& target) {
    nlohmann::ordered_json out;
    // ordered_json keeps insertion order, so the order of these lines is the order of the keys in
    // the output.
    out["id"] = target.id;
    out["x"] = target.x;
    out["y"] = target.y;
    out["width"] = target.width;
    out["height"] = target.height;
    out["label"] = target.label;
    return out;
}

Result<nlohmann::json> is_maximized(WindowControl& window) {
    auto state = window.is_maximized();
    if (!state) return fail(state.error());
    return nlohmann::json(*state);
}

Result<nlohmann::json> maximize(WindowControl& window) { return done(window.maximize()); }
Result<nlohmann::json> unmaximize(WindowControl& window) { return done(window.unmaximize()); }
// Leaves a minimised window minimised: restore only undoes a maximise.
Result<nlohmann::json> restore(WindowControl& window) { return done(window.unmaximize()); }

Result<nlohmann::json> toggle_maximize(WindowControl& window) {
    auto state = window.is_maximized();
    if (!state) return fail(state.error());
    return done(*state ? window.unmaximize() : window.maximize());
}

Result<nlohmann::json> minimize(WindowControl& window) { return done(window.minimize()); }
Result<nlohmann::json> close(WindowControl& window) { return done(window.close()); }

Result<nlohmann::json> exit_app(AppControl& app) {
    app.exit(0);
    return nlohmann::json(nullptr);
}

Result<nlohmann::json> snap_left(WindowControl& window) { return snap(window, false); }
Result<nlohmann::json> snap_right(WindowControl& window) { return snap(window, true); }

Result<nlohmann::ordered_json> get_snap_targets(WindowControl& window) {
    auto monitor = window.current_monitor();
    if (!monitor) return fail(monitor.error());
    if (!*monitor) return fail("No monitor available");
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SnapTarget& target : snap_targets(**monitor)) out.push_back(snap_target_json(target));
    return out;
}

}  // namespace kestrune
