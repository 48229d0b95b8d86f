// Sign-in, first step: the e-mail address starts an unauthenticated session.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/service_api.hpp"

namespace kestrune::remote {

// Sends {"email"} and keeps the reply's session id in "unauth_session_id";
// true, or the failed step's text.
std::expected<nlohmann::json, std::string> create_unauth_session(ServiceApi& api, const std::string& email);

}  // namespace kestrune::remote
