/*
 * Turns the text of a telemetry reply into a TelemetryResponse, or into one error text. The text
 * is parsed once, then tables of members drive read_record through the parsed tree, each reader
 * storing into the record or noting a fault. A path such as "/body/entitlements" travels with each
 * value, because the parsed reply finds end offsets and repeated keys by path. Faults do not stop
 * the reading: the Reading that the readers share keeps the one lying earliest, and the response
 * is returned only when there is none.
 */
#include "remote/telemetry_reply.hpp"

#include <functional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/json_decode.hpp"
#include "remote/reply_json.hpp"

namespace kestrune::remote {

namespace {

using nlohmann::json;

// A fault and where in the text it lies; of several, the earliest is reported.
struct Fault {
    std::string text;
    std::size_t offset = 0;
};

// Holds the parsed reply by reference, so the ParsedReply must outlive it.
class Reading {
public:
    explicit Reading(const ParsedReply& reply) : reply_(reply) {}

    std::size_t end_of(const std::string& path) const {
        auto found = reply_.value_ends.find(path);
        return found == reply_.value_ends.end() ? 0 : found->second;
    }

    void note(std::string text, std::size_t offset) {
        // Strictly less, so of two faults at the same offset the first noted stays. With
        // {"status":"x","success":1} success is read first, yet the fault of status is reported,
        // because its value ends earlier in the text.
        if (!fault_ || offset < fault_->offset) fault_ = Fault{std::move(text), offset};
    }

    const std::vector<RepeatedKey>& repeated_keys() const { return reply_.repeated_keys; }
    const std::optional<Fault>& fault() const { return fault_; }

private:
    const ParsedReply& reply_;
    std::optional<Fault> fault_;
};

// One member of a record: how its value is read; null is none for optional ones.
template <class Record>
struct Member {
    std::string_view key;
    bool required;
    std::function<void(Reading&, const json& value, const std::string& path, Record& into)> read;
};

template <class Record>
void read_record(Reading& reading, const json& value, const std::string& path, std::string_view name,
                 std::span<const Member<Record>> members, Record& into) {
    const std::size_t end = reading.end_of(path);
    if (value.is_object()) {
        // Only repeated keys that name a member count; an unknown key given twice passes.
        for (const RepeatedKey& repeated : reading.repeated_keys()) {
            if (repeated.object_path != path) continue;
            for (const auto& member : members)
                if (member.key == repeated.key)
                    reading.note(fmt::format("duplicate field `{}`", member.key), repeated.offset);
        }
        for (const auto& member : members) {
            auto found = value.find(member.key);
            if (found != value.end()) {
                member.read(reading, *found, path + "/" + std::string(member.key), into);
            } else if (member.required) {
                // Placed at the object's end, so a fault inside the object takes precedence over a
                // missing member.
                reading.note(fmt::format("missing field `{}`", member.key), end);
            }
        }
        return;
    }
    if (value.is_array()) {
        // By position the optional members must be present too: an empty array as the body gives
        // "invalid length 0, expected struct TelemetryResponseBody with 2 elements". The elements
        // that exist are read first, and their faults lie before the array's end.
        for (std::size_t i = 0; i < members.size() && i < value.size(); ++i)
            members[i].read(reading, value[i], path + "/" + std::to_string(i), into);
        if (value.size() < members.size())
            reading.note(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), name,
                                     members.size()),
                         end);
        else if (value.size() > members.size())
            reading.note(fmt::format("invalid length {}, expected fewer elements in array", value.size()), end);
        return;
    }
    reading.note(invalid_type(value, fmt::format("struct {}", name)).error(), end);
}

template <class T, class Record>
auto stored(Decoded<T> (*decode)(const json&), T Record::*field) {
    return [decode, field](Reading& reading, const json& value, const std::string& path, Record& into) {
        Decoded<T> decoded = decode(value);
        // On failure the field keeps its default, and the fault is noted at the value's end.
        if (decoded) into.*field = *decoded;
        else reading.note(decoded.error(), reading.end_of(path));
    };
}

template <class Record>
auto any_value(std::optional<json> Record::*field) {
    return [field](Reading&, const json& value, const std::string&, Record& into) {
        if (!value.is_null()) into.*field = value;
    };
}

Decoded<std::uint16_t> decode_u16(const json& value) { return decode_integer<std::uint16_t>(value, "u16"); }

void read_body(Reading& reading, const json& value, const std::string& path, TelemetryResponse& into) {
    static const Member<TelemetryResponseBody> members[] = {
        {"searchEndpoints", false, any_value(&TelemetryResponseBody::searchEndpoints)},
        {"entitlements", false, any_value(&TelemetryResponseBody::entitlements)},
    };
    read_record<TelemetryResponseBody>(reading, value, path, "TelemetryResponseBody", members, into.body);
}

}  // namespace

std::expected<TelemetryResponse, std::string> read_telemetry_response(std::string_view text) {
    auto parsed = parse_reply(text);
    if (!parsed) return std::unexpected(parsed.error().text());
    static const Member<TelemetryResponse> members[] = {
        {"success", true, stored(decode_bool, &TelemetryResponse::success)},
        {"status", true, stored(decode_u16, &TelemetryResponse::status)},
        {"body", true, read_body},
    };
    Reading reading(*parsed);
    TelemetryResponse response;
    read_record<TelemetryResponse>(reading, parsed->value, "", "TelemetryResponse", members, response);
    // A noted fault drops the partly filled response; a parse failure above returns its own text
    // with no position added here.
    if (const auto& fault = reading.fault()) return std::unexpected(fault->text + position_text(text, fault->offset));
    return response;
}

}  // namespace kestrune::remote
