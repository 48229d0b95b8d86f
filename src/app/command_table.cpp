// The one place where commands are listed. Adding a command is one entry:
// its name, then `command(body, argument decoders...)` with the decoders in
// the order the arguments are checked.
#include "app/command_table.hpp"

#include "app/query_commands.hpp"
#include "app/service_api.hpp"
#include "app/window_commands.hpp"
#include "core/json_text.hpp"
#include "database/preferences/commands.hpp"
#include "remote/commands.hpp"
#include "tools/commands.hpp"
#include "tools/tool_type.hpp"

namespace kestrune {

namespace {

// A body's answer written as JSON text of fixed key order, or its error text.
CommandOutcome json_text_outcome(std::expected<std::string, std::string> answer) {
    if (!answer) return CommandResult(std::unexpected(std::move(answer.error())));
    return JsonText{std::move(*answer)};
}

// A window command's answer as JSON text, keeping the key order of snap targets.
template <class Json>
CommandOutcome window_outcome(const Result<Json>& answer) {
    if (!answer) return CommandResult(std::unexpected(answer.error().text()));
    return JsonText{json_text(*answer)};
}

template <auto Body>
CommandHandler window_command() {
    return command([](std::shared_ptr<WindowHandle> window) { return window_outcome(Body(*window)); },
                   window_arg());
}

// An account command that talks to the service: it waits on the network, so
// its body runs on the pool for blocking work.
template <auto Body, class... Args>
CommandHandler service_command(Args... args) {
    return command(
        [](auto... values) {
            return CommandOutcome::on_blocking_pool([... values = std::move(values)]() -> CommandResult {
                return Body(*service_api(), values...);
            });
        },
        std::move(args)...);
}

}  // namespace

const CommandTable& command_table() {
    static const CommandTable table{
        {"get_table_data", command(get_table_data, json_arg("options", decode_query_options_arg), asked_at_arg())},
        {"get_alert_data", command(get_alert_data)},
        {"set_user_preference", command(set_user_preference, string_arg("key"), string_arg("value"))},
        {"get_all_user_preferences", command(get_all_user_preferences)},
        {"run_tool_command",
         command([](const std::string& raw, tools::ToolType tool_type) {
             return json_text_outcome(tools::run_tool_command(raw, tool_type));
         }, string_arg("raw"), json_arg("toolType", tools::decode_tool_type))},
        {"get_all_toolbox_items", command([] { return CommandOutcome(JsonText{tools::get_all_toolbox_items()}); })},
        {"is_maximized", window_command<is_maximized>()},
        {"maximize", window_command<maximize>()},
        {"unmaximize", window_command<unmaximize>()},
        {"restore", window_command<restore>()},
        {"toggle_maximize", window_command<toggle_maximize>()},
        {"minimize", window_command<minimize>()},
        {"close", window_command<close>()},
        {"exit_app", command([](std::shared_ptr<AppHandle> app) { return window_outcome(exit_app(*app)); },
                             app_arg())},
        {"snap_left", window_command<snap_left>()},
        {"snap_right", window_command<snap_right>()},
        {"get_snap_targets", window_command<get_snap_targets>()},
        {"create_unauth_session", service_command<remote::create_unauth_session>(string_arg("email"))},
        {"create_auth_session", service_command<remote::create_auth_session>(string_arg("code"))},
        {"register_device", service_command<remote::register_device>()},
        {"send_telemetry", service_command<remote::send_telemetry>()},
        {"read_device_id", command([] { return CommandOutcome(remote::read_device_id()); })},
        {"read_entitlements", command([] { return CommandOutcome(remote::read_entitlements()); })},
    };
    return table;
}

}  // namespace kestrune
