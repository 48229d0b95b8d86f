// Launching a tool's command text as a separate process.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_start.hpp"
#include "tools/command_output.hpp"
#include "tools/tool_type.hpp"

namespace kestrune::tools {

// The program and arguments that start the words in the way `kind` names:
// through the console interpreter's `start` (GUI), in a console that stays
// open (CMD), or in an elevated console through PowerShell (CMD-ADMIN).
struct ToolLaunch {
    std::string program;
    std::vector<std::string> arguments;
};

ToolLaunch build_tool_launch(const std::vector<std::string>& words, ToolType kind);

// Splits and checks `raw`, refuses what the catalogue does not hold, and
// starts it without waiting. Errors: "parse error: missing closing quote",
// "empty command", the refusal, or "spawn error: " and the starter's cause.
std::expected<CommandOutput, std::string> launch_tool(std::string_view raw, ToolType kind,
                                                      platform::ProcessStarter& starter);

}  // namespace kestrune::tools
