// The six account commands' bodies, for the command table. Those that talk
// to the service block on the network; the table runs them on the pool for
// blocking work.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/create_auth_session.hpp"
#include "remote/create_device_registration.hpp"
#include "remote/create_unauth_session.hpp"
#include "remote/service_api.hpp"

namespace kestrune::remote {

// null, or the upload's failure text unchanged.
std::expected<nlohmann::json, std::string> send_telemetry(ServiceApi& api);

// The stored device id, or "No stored device ID found. Please register your device.".
std::expected<nlohmann::json, std::string> read_device_id();

// The stored feature list; [] when there is none or it is not an array of
// strings. A failed preference read is the error.
std::expected<nlohmann::json, std::string> read_entitlements();

}  // namespace kestrune::remote
