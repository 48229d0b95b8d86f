// The one place where commands are listed. Adding a command is one entry:
// its name, then `command(body, argument decoders...)` with the decoders in
// the order the arguments are checked.
#include "app/command_table.hpp"

#include "database/commands.hpp"
#include "tools/commands.hpp"
#include "tools/tool_type.hpp"

namespace kestrune {

namespace {

// A body's answer written as JSON text of fixed key order, or its error text.
CommandOutcome json_text_outcome(std::expected<std::string, std::string> answer) {
    if (!answer) return CommandResult(std::unexpected(std::move(answer.error())));
    return JsonText{std::move(*answer)};
}

}  // namespace

const CommandTable& command_table() {
    static const CommandTable table{
        {"set_user_preference", command(set_user_preference, string_arg("key"), string_arg("value"))},
        {"get_all_user_preferences", command(get_all_user_preferences)},
        {"run_tool_command",
         command([](const std::string& raw, tools::ToolType tool_type) {
             return json_text_outcome(tools::run_tool_command(raw, tool_type));
         }, string_arg("raw"), json_arg("toolType", tools::decode_tool_type))},
        {"get_all_toolbox_items", command([] { return CommandOutcome(JsonText{tools::get_all_toolbox_items()}); })},
    };
    return table;
}

}  // namespace kestrune
