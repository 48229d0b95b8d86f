#include "tools/commands.hpp"

#include "tools/tool_entry.hpp"
#include "tools/tools.hpp"

namespace kestrune::tools {

std::expected<std::string, std::string> run_tool_command(const std::string& raw, ToolType tool_type) {
    auto output = run_tool(raw, tool_type);
    if (!output) return std::unexpected(output.error());
    return command_output_json(*output);
}

// The catalogue is constant, so its text is written once.
std::string get_all_toolbox_items() {
    static const std::string text = tool_entries_json(collect_toolbox_items());
    return text;
}

}  // namespace kestrune::tools
