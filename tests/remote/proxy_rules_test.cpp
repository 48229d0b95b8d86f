/*
 * Checks which proxy, if any, a request to a given scheme and host goes through. Each case feeds a
 * made-up environment and made-up Windows settings into proxy_settings_from, then asks proxy_for
 * about one URL, so the machine's real settings play no part. The rules show in the order of
 * preference: the scheme's own variable, then ALL_PROXY, then the Windows settings, with NO_PROXY
 * able to cancel the choice.
 */
#include <gtest/gtest.h>

#include <map>

#include "remote/proxy_rules.hpp"

namespace kestrune::remote {
namespace {

// The inputs of one choice and its result. An expected value of nullopt means a direct connection.
struct ProxyCase {
    const char* name;
    std::map<std::string, std::string> environment;
    platform::InternetSettings windows;
    const char* url_scheme;
    const char* host;
    std::optional<std::string> expected;
};

// With enable at 0 the server text is ignored. The text is either one address for every scheme or
// a list such as http=h:80;https=s:443, where a scheme not listed gets no proxy.
platform::InternetSettings windows_proxy(std::uint32_t enable, std::u16string server) {
    return platform::InternetSettings{enable, std::move(server)};
}

TEST(ProxyRules, ChoiceOverTheEnvironmentAndTheWindowsSettings) {
    const ProxyCase cases[] = {
        {"nothing set", {}, {}, "https", "api.example", std::nullopt},
        {"upper-case HTTP_PROXY is honoured", {{"HTTP_PROXY", "http://p:1"}}, {}, "http", "api.example", "http://p:1"},
        {"lower-case http_proxy", {{"http_proxy", "p:2"}}, {}, "http", "api.example", "http://p:2"},
        {"upper case before lower case", {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}}, {},
         "https", "api.example", "http://up:1"},
        {"HTTP_PROXY is not for https", {{"HTTP_PROXY", "http://p:1"}}, {}, "https", "api.example", std::nullopt},
        {"ALL_PROXY covers both", {{"ALL_PROXY", "socks5h://s:9"}}, {}, "https", "api.example", "socks5h://s:9"},
        {"the scheme's own proxy before ALL_PROXY", {{"all_proxy", "http://all:1"}, {"HTTPS_PROXY", "http://s:1"}},
         {}, "https", "api.example", "http://s:1"},
        {"an empty variable counts as unset", {{"HTTPS_PROXY", ""}}, windows_proxy(1, u"win:8080"), "https",
         "api.example", "http://win:8080"},
        {"the environment hides the Windows settings", {{"HTTP_PROXY", "http://env:1"}},
         windows_proxy(1, u"win:8080"), "https", "api.example", std::nullopt},
        {"Windows proxy for every scheme", {}, windows_proxy(1, u"win:8080"), "https", "api.example", "http://win:8080"},
        {"Windows proxy switched off", {}, windows_proxy(0, u"win:8080"), "https", "api.example", std::nullopt},
        {"Windows proxy per scheme", {}, windows_proxy(1, u"http=h:80;https=s:443;ftp=f:21"), "https",
         "api.example", "http://s:443"},
        {"Windows per-scheme list without https", {}, windows_proxy(1, u"http=h:80"), "https", "api.example",
         std::nullopt},
        {"NO_PROXY names the host", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "other, api.example"}}, {},
         "https", "api.example", std::nullopt},
        {"NO_PROXY covers subdomains", {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "example"}}, {}, "https",
         "api.example", std::nullopt},
        {"NO_PROXY with a leading dot", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".Example"}}, {}, "https",
         "API.example", std::nullopt},
        {"NO_PROXY is no suffix match inside a label", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "ample"}}, {},
         "https", "api.example", "http://p:1"},
        {"NO_PROXY star", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, {}, "https", "api.example",
         std::nullopt},
        {"NO_PROXY network", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, {}, "http", "10.2.3.4",
         std::nullopt},
        {"NO_PROXY network elsewhere", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, {}, "http",
         "11.2.3.4", "http://p:1"},
        {"NO_PROXY IPv6 literal", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "::1"}}, {}, "http", "[::1]",
         std::nullopt},
        {"NO_PROXY applies to the Windows proxy", {{"NO_PROXY", "api.example"}}, windows_proxy(1, u"win:1"),
         "https", "api.example", std::nullopt},
    };
    for (const auto& c : cases) {
        // Holds the case by reference, which is fine because it is used only within this round of
        // the loop.
        EnvironmentLookup environment = [&](std::string_view name) -> std::optional<std::string> {
            // Names are compared with their case, so HTTPS_PROXY and https_proxy are two variables
            // here. One set to an empty string is found and returned as such; treating it as unset
            // is left to proxy_settings_from.
            auto found = c.environment.find(std::string(name));
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        ProxySettings settings = proxy_settings_from(environment, c.windows);
        EXPECT_EQ(proxy_for(settings, c.url_scheme, c.host), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kestrune::remote
