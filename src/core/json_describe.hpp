// The words every argument decoder uses to name an unexpected JSON value,
// as in "invalid type: integer `5`, expected a string".
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kestrune {

// "null", "boolean `true`", "integer `-3`", "floating point `25.0`",
// "string \"a\\\"b\"", "sequence" or "map".
std::string describe_json_value(const nlohmann::json& value);

// The shortest decimal that reads back as the same double, written without an
// exponent and with at least one digit after the point: 25 -> "25.0".
std::string shortest_float_text(double value);

}  // namespace kestrune
