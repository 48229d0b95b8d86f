/*
 * Binds the launcher to the machine's own process starter, while launch_tool itself accepts any
 * starter.
 */
#include "tools/tools.hpp"

#include "platform/process_start.hpp"
#include "tools/command_prompt.hpp"

namespace kestrune::tools {

std::expected<CommandOutput, std::string> run_tool(std::string_view raw, ToolType kind) {
    return launch_tool(raw, kind, platform::system_process_starter());
}

}  // namespace kestrune::tools
