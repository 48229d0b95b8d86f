// Which proxy, if any, a request goes through. libcurl's own reading of the
// environment ignores upper-case HTTP_PROXY and knows nothing of the Windows
// settings, so the client decides here and hands libcurl the result.
//
// The environment wins when any of HTTP_PROXY, HTTPS_PROXY, ALL_PROXY (each
// also in lower case; upper case read first) is set and not empty; otherwise
// the user's Windows settings apply when ProxyEnable is not 0. Hosts that
// NO_PROXY (or no_proxy) lists are reached directly either way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internet_settings.hpp"

namespace kestrune::remote {

struct ProxySettings {
    std::optional<std::string> http;   // proxy URL for http:// requests
    std::optional<std::string> https;  // proxy URL for https:// requests
    std::vector<std::string> no_proxy; // NO_PROXY entries, trimmed and lower-cased
};

// The variable's value, absent when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

ProxySettings proxy_settings_from(const EnvironmentLookup& environment, const platform::InternetSettings& windows);

// The settings of this process: its environment and the platform's values.
ProxySettings system_proxy_settings();

// The proxy URL for a request to `host` over `scheme` ("http" or "https"),
// or none for a direct connection. `host` may be an IPv6 literal in brackets.
std::optional<std::string> proxy_for(const ProxySettings& settings, std::string_view scheme, std::string_view host);

}  // namespace kestrune::remote
