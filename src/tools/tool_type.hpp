// The launch kind of a tool: a graphical program, a console command, or a
// console command that runs elevated.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kestrune::tools {

enum class ToolType { Gui, Cmd, CmdAdmin };

// One of the nine accepted spellings, compared exactly.
std::optional<ToolType> tool_type_from_name(std::string_view name);

// Reads a kind from JSON: a string holding one of the spellings, or an object
// with exactly one member named by one and holding null. The error is the
// reason text that follows the argument prefix.
std::expected<ToolType, std::string> decode_tool_type(const nlohmann::json& value);

}  // namespace kestrune::tools
