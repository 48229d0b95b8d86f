// Sign-in, second step: the one-time code turns the stored unauthenticated
// session into an authenticated one.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/service_api.hpp"

namespace kestrune::remote {

// Sends {"code", "unauthSessionID"} and keeps the reply's session id in
// "auth_session_id"; true, or the failed step's text.
std::expected<nlohmann::json, std::string> create_auth_session(ServiceApi& api, const std::string& code);

}  // namespace kestrune::remote
