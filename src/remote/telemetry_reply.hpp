// The reply of the telemetry upload. Read from the reply's text: members in
// any order, unknown ones skipped, a member given twice refused, each record
// also accepted as an array of its members in declared order. A failure's
// text ends with the line and column of the first fault in the text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::remote {

struct TelemetryResponseBody {
    std::optional<nlohmann::json> searchEndpoints;  // absent or null: none
    std::optional<nlohmann::json> entitlements;
};

struct TelemetryResponse {
    bool success = false;
    std::uint16_t status = 0;
    TelemetryResponseBody body;
};

std::expected<TelemetryResponse, std::string> read_telemetry_response(std::string_view text);

}  // namespace kestrune::remote
