// The toolbox's entry point for starting a tool on this machine.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tools/command_output.hpp"
#include "tools/tool_type.hpp"

namespace kestrune::tools {

// Hands the text and kind to the launcher with the machine's process starter.
std::expected<CommandOutput, std::string> run_tool(std::string_view raw, ToolType kind);

}  // namespace kestrune::tools
