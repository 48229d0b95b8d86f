/*
 * Turns a parsed JSON value into the short phrase that error messages use for it. The phrase
 * follows the type the parser stored: scalars carry their value, while arrays and objects are
 * named without their contents. Strings are quoted and escaped by json_text, and floating-point
 * numbers go through shortest_float_text.
 */
#include "core/json_describe.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace kestrune {

std::string shortest_float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, then laid out positionally.
    char buffer[64];
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double: 1234.5 becomes 1.2345e+03.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, end);
    bool negative = scientific.front() == '-';
    if (negative) scientific.erase(0, 1);
    std::size_t e = scientific.find('e');
    int exponent = std::atoi(scientific.c_str() + e + 1);
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    // 1234.5 has digits 12345 and point 4, so the dot falls inside them. 0.05 has digits 5 and
    // point -1, which puts one zero after "0.". 25 has digits 25 and point 2, so ".0" is added.
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string describe_json_value(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        // Read as unsigned because values above 2^63 - 1 do not fit int64_t.
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", shortest_float_text(value.get<double>()));
        case json::value_t::string: return "string " + json_text(value);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "byte array";
        case json::value_t::discarded: break;
    }
    return "unknown";
}

}  // namespace kestrune
