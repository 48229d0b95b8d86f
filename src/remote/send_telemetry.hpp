// The signed telemetry upload: fixed sample counts go up, the account's
// feature list and search endpoints come back and are kept as the
// preferences "ENTITLEMENTS" and "SEARCH_ENDPOINTS".
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "remote/service_api.hpp"

namespace kestrune::remote {

// Nothing, or the failed step's text. Both preferences change only when the
// reply carries both values.
std::expected<void, std::string> upload_telemetry(ServiceApi& api);

// The request body: the device id, the time `now` and fixed counts.
nlohmann::json build_telemetry_payload(std::string_view device_id,
                                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// UTC as RFC 3339 with a fraction of 0, 3, 6 or 9 digits and "+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace kestrune::remote
