/*
 * Checks which JSON values decode_tool_type accepts as a tool kind, and the exact reason it gives
 * for refusing others. Accepted names are tried both as a plain string and as the key of a
 * one-entry object, and both forms must give the same kind; refused values are compared with the
 * whole error text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/tool_type.hpp"

namespace kestrune::tools {
namespace {

using nlohmann::json;

TEST(ToolTypeDecoding, AcceptsTheNineSpellingsAsStringOrSingleKeyMap) {
    const std::pair<const char*, ToolType> cases[] = {
        {"GUI", ToolType::Gui},           {"gui", ToolType::Gui},
        {"CMD", ToolType::Cmd},           {"cmd", ToolType::Cmd},
        {"CMD-ADMIN", ToolType::CmdAdmin}, {"CMD-Admin", ToolType::CmdAdmin},
        {"CMDADMIN", ToolType::CmdAdmin},  {"CmdAdmin", ToolType::CmdAdmin},
        {"cmd-admin", ToolType::CmdAdmin},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode_tool_type(json(name)), kind);
        // This builds an object such as {"GUI": null}: the key names the kind and the null says
        // that it carries no data. A string or a number in that place is refused with "expected
        // unit".
        EXPECT_EQ(decode_tool_type(json::object({{name, nullptr}})), kind);
    }
}

TEST(ToolTypeDecoding, ReportsTheReaderReason) {
    // Names match exactly, with no trimming or case folding: CMD-Admin is accepted but CMD-admin
    // is not. The order of the list is part of the text compared.
    const std::string expected_names =
        ", expected one of `GUI`, `gui`, `CMD`, `cmd`, `CMD-ADMIN`, `CMD-Admin`, `CMDADMIN`, `CmdAdmin`, `cmd-admin`";
    const std::pair<json, std::string> cases[] = {
        {json("Gui"), "unknown variant `Gui`" + expected_names},
        {json("CMD-admin"), "unknown variant `CMD-admin`" + expected_names},
        {json(""), "unknown variant ``" + expected_names},
        {json(" GUI"), "unknown variant ` GUI`" + expected_names},
        {json::object({{"Gui", nullptr}}), "unknown variant `Gui`" + expected_names},
        {json(nullptr), "invalid type: null, expected string or map"},
        {json(true), "invalid type: boolean `true`, expected string or map"},
        {json(5), "invalid type: integer `5`, expected string or map"},
        {json(1.5), "invalid type: floating point `1.5`, expected string or map"},
        {json::array({"GUI"}), "invalid type: sequence, expected string or map"},
        {json::object(), "invalid value: map, expected map with a single key"},
        {json::object({{"GUI", nullptr}, {"CMD", nullptr}}), "invalid value: map, expected map with a single key"},
        {json::object({{"GUI", "x"}}), "invalid type: string \"x\", expected unit"},
        {json::object({{"GUI", 0}}), "invalid type: integer `0`, expected unit"},
    };
    for (const auto& [value, reason] : cases) {
        SCOPED_TRACE(value.dump());
        auto kind = decode_tool_type(value);
        // error() may be read only when no value is held, so a wrongly accepted value has to end
        // the test here.
        ASSERT_FALSE(kind.has_value());
        EXPECT_EQ(kind.error(), reason);
    }
}

}  // namespace
}  // namespace kestrune::tools
