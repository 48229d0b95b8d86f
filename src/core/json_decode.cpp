/*
 * Reads single values from the JSON arguments of a command, returning either the value or a text
 * that says what was wrong.
 */
#include "core/json_decode.hpp"

namespace kestrune {

// The text names the key before the command, the reverse of the parameter order.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Decoded<const nlohmann::json*> find_argument_member(const nlohmann::json& arguments, std::string_view command,
                                                     std::string_view key) {
    if (arguments.is_object()) {
        auto member = arguments.find(key);
        // Points into `arguments`, which must outlive the result; a member whose value is null
        // counts as found.
        if (member != arguments.end()) return &*member;
    }
    return std::unexpected(fmt::format("command {} missing required key {}", command, key));
}

Decoded<std::string> decode_string(const nlohmann::json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
}

Decoded<std::uint64_t> decode_unsigned(const nlohmann::json& value) {
    // Tested first because `is_number_integer` is also true for unsigned numbers, and reading
    // 18446744073709551615 as signed would give -1.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        // Values built in code may hold a non-negative number as signed.
        auto n = value.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, kUnsignedName));
    }
    // Floating-point numbers end here too, even 3.0.
    return invalid_type(value, kUnsignedName);
}

Decoded<bool> decode_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
}

}  // namespace kestrune
