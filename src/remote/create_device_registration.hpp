// Device registration: a new secret goes to the service with the signed-in
// session; the id it assigns and the secret are kept as a pair, and the first
// telemetry upload follows.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/service_api.hpp"

namespace kestrune::remote {

// true, or the failed step's text. The new id and secret are stored only
// once the service has accepted them, and never one without the other.
std::expected<nlohmann::json, std::string> register_device(ServiceApi& api);

}  // namespace kestrune::remote
