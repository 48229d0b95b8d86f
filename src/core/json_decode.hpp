// Building blocks for reading typed values out of parsed JSON with exact,
// stable error texts ("invalid type: integer `5`, expected a string").
// Records accept an object keyed by member name (unknown keys skipped) or an
// array of member values in declared order.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_describe.hpp"

namespace kestrune {

// A decoded value or the reason it could not be decoded.
template <class T>
using Decoded = std::expected<T, std::string>;

// How the messages name an unsigned integer of machine-word width.
inline constexpr std::string_view kUnsignedName = "an unsigned 64-bit integer";

inline std::unexpected<std::string> invalid_type(const nlohmann::json& found, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

// "invalid args `{key}` for command `{command}`: {reason}": the text of an
// argument that a command could not read.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason);

// The member `key` of a command's JSON arguments, or "command {command}
// missing required key {key}". Arguments that are not an object have no
// members; a null member counts as present.
Decoded<const nlohmann::json*> find_argument_member(const nlohmann::json& arguments, std::string_view command,
                                                     std::string_view key);

// A JSON string only.
Decoded<std::string> decode_string(const nlohmann::json& value);

// A JSON integer from 0 to 2^64 - 1.
Decoded<std::uint64_t> decode_unsigned(const nlohmann::json& value);

// The JSON value true or false.
Decoded<bool> decode_bool(const nlohmann::json& value);

// A JSON integer (no fraction, no exponent) within the range of T; `kind`
// names T in the messages ("u16", "i32").
template <class T>
Decoded<T> decode_integer(const nlohmann::json& value, std::string_view kind) {
    auto out_of_range = [&](auto n) {
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, kind));
    };
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range(n);
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return out_of_range(n);
        return static_cast<T>(n);
    }
    return invalid_type(value, kind);
}

// Stores a decoded value into a record's member, or passes the failure on.
template <class T, class Member>
Decoded<void> store(Decoded<T> decoded, Member& member) {
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    member = std::move(*decoded);
    return {};
}

// Optional members: null (or absence) leaves them empty.
template <class T, class Decoder>
Decoded<void> store_optional(const nlohmann::json& value, std::optional<T>& member, Decoder decoder) {
    if (value.is_null()) {
        member.reset();
        return {};
    }
    return store(decoder(value), member);
}

// The names of a variant without data, in declared order.
template <class Variant, std::size_t N>
using VariantNames = std::array<std::pair<std::string_view, Variant>, N>;

// "`A` or `B`" for two variants, "one of `A`, `B`, `C`" for more.
template <class Variant, std::size_t N>
std::string expected_variants(const VariantNames<Variant, N>& names) {
    if (N == 2) return fmt::format("`{}` or `{}`", names[0].first, names[1].first);
    std::string out = "one of ";
    for (std::size_t i = 0; i < N; ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i].first);
    return out;
}

// The variant of that exact name, or "unknown variant `{name}`, expected ...".
template <class Variant, std::size_t N>
Decoded<Variant> find_variant(const VariantNames<Variant, N>& names, std::string_view name) {
    for (const auto& [text, variant] : names)
        if (text == name) return variant;
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", name, expected_variants(names)));
}

// A JSON array whose every element decodes with `element`.
template <class T, class ElementDecoder>
Decoded<std::vector<T>> decode_sequence(const nlohmann::json& value, ElementDecoder element) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        Decoded<T> decoded = element(item);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        out.push_back(std::move(*decoded));
    }
    return out;
}

// A variant without data: its name as a JSON string, or an object with that
// name as its only key and null as its value. `from_name` gives the variant
// or the "unknown variant" text.
template <class Variant, class FromName>
Decoded<Variant> decode_unit_variant(const nlohmann::json& value, FromName from_name) {
    if (value.is_string()) return from_name(value.template get_ref<const std::string&>());
    if (!value.is_object()) return invalid_type(value, "string or map");
    if (value.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
    auto member = value.begin();
    Decoded<Variant> variant = from_name(member.key());
    if (!variant) return variant;
    if (!member.value().is_null()) return invalid_type(member.value(), "unit");
    return variant;
}

// One member of a record: its key, whether it must appear, and how its value
// is read into the record.
template <class Record>
struct RecordField {
    std::string_view key;
    bool required;
    Decoded<void> (*read)(const nlohmann::json& value, Record& into);
};

// A record from a JSON object or array. The first failure, met in key order
// (object) or element order (array), is the result; nothing is partly decoded.
template <class Record>
Decoded<Record> decode_record(const nlohmann::json& value, std::string_view name,
                              std::span<const RecordField<Record>> fields) {
    Record record{};
    if (value.is_object()) {
        // Parsed objects hold each key once, in ascending byte order.
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != key) continue;
                if (Decoded<void> read = fields[i].read(member, record); !read) return std::unexpected(read.error());
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i])
                return std::unexpected(fmt::format("missing field `{}`", fields[i].key));
        return record;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size())
                return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} element{}", i, name,
                                                   fields.size(), fields.size() == 1 ? "" : "s"));
            if (Decoded<void> read = fields[i].read(value[i], record); !read) return std::unexpected(read.error());
        }
        if (value.size() > fields.size())
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        return record;
    }
    return invalid_type(value, fmt::format("struct {}", name));
}

}  // namespace kestrune
