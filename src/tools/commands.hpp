// The bodies of the toolbox's two commands. Each answers the JSON text of its
// result or the plain error text that reaches the page.
#pragma once

#include <expected>
#include <string>

#include "tools/tool_type.hpp"

namespace kestrune::tools {

// A CommandOutput object as soon as the process has been started.
std::expected<std::string, std::string> run_tool_command(const std::string& raw, ToolType tool_type);

// The 44 catalogue entries; the same bytes on every call.
std::string get_all_toolbox_items();

}  // namespace kestrune::tools
