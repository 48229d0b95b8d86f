#include "tools/commands.hpp"

#include "tools/tool_entry.hpp"
#include "tools/tools.hpp"

namespace kestrune::tools {

std::expected<std::string, std::string> run_tool_command(const std::string& raw, ToolType tool_type) {
    auto output = run_tool(raw, tool_type);
    if (!output) return std::unexpected(output.error());
    return command_output_json(*output);
}

std::string get_all_toolbox_items() { return tool_entries_json(collect_toolbox_items()); }

}  // namespace kestrune::tools
