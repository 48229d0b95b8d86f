/*
 * Maps the accepted spellings of a launch kind to the enum, for JSON arguments and for the
 * catalogue's type names alike. One table feeds both the lookup and the error text, so a new
 * spelling is accepted and listed at once. decode_tool_type leaves the JSON shape to
 * decode_unit_variant, which gets from_variant_name to settle the name.
 */
#include "tools/tool_type.hpp"

#include <array>
#include <utility>

#include "core/json_decode.hpp"

namespace kestrune::tools {

namespace {

// The order is visible outside: an unknown name is answered with "expected one of `GUI`, `gui`,
// `CMD`" and so on.
constexpr std::array<std::pair<std::string_view, ToolType>, 9> SPELLINGS{{
    {"GUI", ToolType::Gui},
    {"gui", ToolType::Gui},
    {"CMD", ToolType::Cmd},
    {"cmd", ToolType::Cmd},
    {"CMD-ADMIN", ToolType::CmdAdmin},
    {"CMD-Admin", ToolType::CmdAdmin},
    {"CMDADMIN", ToolType::CmdAdmin},
    {"CmdAdmin", ToolType::CmdAdmin},
    {"cmd-admin", ToolType::CmdAdmin},
}};

Decoded<ToolType> from_variant_name(const std::string& name) {
    if (auto kind = tool_type_from_name(name)) return *kind;
    std::string reason = "unknown variant `" + name + "`, expected one of ";
    for (std::size_t i = 0; i < SPELLINGS.size(); ++i) {
        if (i > 0) reason += ", ";
        reason += "`" + std::string(SPELLINGS[i].first) + "`";
    }
    return std::unexpected(reason);
}

}  // namespace

std::optional<ToolType> tool_type_from_name(std::string_view name) {
    for (const auto& [spelling, kind] : SPELLINGS)
        if (spelling == name) return kind;
    return std::nullopt;
}

std::expected<ToolType, std::string> decode_tool_type(const nlohmann::json& value) {
    return decode_unit_variant<ToolType>(value, from_variant_name);
}

}  // namespace kestrune::tools
