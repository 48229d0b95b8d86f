// One sign-in or registration request and the reply rule they share: send
// the JSON body, read the whole reply as JSON whatever the status, then a
// 2xx status gives the value and any other status the reply's string member
// "error", or the call's own fixed text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "remote/service_api.hpp"

namespace kestrune::remote {

// What one call puts in front of, or in place of, each failure.
struct ExchangeTexts {
    std::string_view send_phrase;  // before the client's description of a failed send
    std::string_view read_phrase;  // before the description of a body that is not JSON
    std::string_view refused;      // a non-2xx reply without an "error" text
};

// The body is written compact, with its keys in ascending byte order.
std::expected<nlohmann::json, std::string> exchange_json(ServiceApi& api, const std::string& url,
                                                         const nlohmann::json& body, const ExchangeTexts& texts);

// "error sending request for url ({url}): {description}"
std::string send_error_text(const std::string& url, const Error& error);

}  // namespace kestrune::remote
