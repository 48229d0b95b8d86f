/*
 * Decides which proxy, if any, a request goes through. Proxy variables in the environment come
 * first, and the Windows settings count only when none of those is set; the list of hosts to reach
 * directly comes from the environment alone. proxy_for() then picks by URL scheme and drops the
 * choice if the host is on that list. List entries are lowered when the settings are made and
 * hosts at each lookup, so matching ignores case.
 */
#include "remote/proxy_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "core/utf16.hpp"
#include "platform/environment.hpp"

namespace kestrune::remote {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A proxy written without a scheme is an HTTP proxy.
std::string proxy_url(std::string_view value) {
    value = trim(value);
    if (value.find("://") != std::string_view::npos) return std::string(value);
    return "http://" + std::string(value);
}

// The first of the names that is set to something other than the empty text.
std::optional<std::string> first_set(const EnvironmentLookup& environment, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        auto value = environment(name);
        // A blank value counts as unset, so the next name still gets its turn. The value goes back
        // untrimmed; proxy_url() and split_no_proxy() trim it themselves.
        if (value && !trim(*value).empty()) return value;
    }
    return std::nullopt;
}

std::vector<std::string> split_no_proxy(std::string_view list) {
    std::vector<std::string> entries;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view entry = trim(list.substr(0, comma));
        if (!entry.empty()) entries.push_back(lower(entry));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return entries;
}

// "host:port", or "http=host:port;https=host:port;..." with one proxy per scheme.
void apply_windows_proxy_server(std::string_view server, ProxySettings& settings) {
    if (server.find('=') == std::string_view::npos) {
        if (trim(server).empty()) return;
        settings.http = settings.https = proxy_url(server);
        return;
    }
    while (!server.empty()) {
        std::size_t end = server.find(';');
        std::string_view item = trim(server.substr(0, end));
        if (std::size_t eq = item.find('='); eq != std::string_view::npos) {
            std::string scheme = lower(trim(item.substr(0, eq)));
            std::string_view address = trim(item.substr(eq + 1));
            // Other schemes are passed over, and one that is not listed stays without a proxy:
            // "http=a:80;ftp=b:21" sets http only, and https goes direct.
            if (!address.empty() && scheme == "http") settings.http = proxy_url(address);
            if (!address.empty() && scheme == "https") settings.https = proxy_url(address);
        }
        if (end == std::string_view::npos) break;
        server.remove_prefix(end + 1);
    }
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end == text.data() || value > 255) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        address = (address << 8) | value;
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

// An IPv4 network "a.b.c.d/n" holding `host`.
bool in_ipv4_network(std::string_view entry, std::string_view host) {
    std::size_t slash = entry.find('/');
    if (slash == std::string_view::npos) return false;
    auto network = parse_ipv4(entry.substr(0, slash));
    auto address = parse_ipv4(host);
    unsigned bits = 0;
    std::string_view prefix = entry.substr(slash + 1);
    auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
    if (!network || !address || ec != std::errc() || end != prefix.data() + prefix.size() || bits > 32) return false;
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*network & mask) == (*address & mask);
}

bool bypassed(const std::vector<std::string>& no_proxy, std::string_view host) {
    std::string name = lower(host);
    // An IPv6 host stands in brackets in a URL. They are taken off here and from the entry below,
    // so "[::1]" and "::1" match each other.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    for (const std::string& raw : no_proxy) {
        if (raw == "*") return true;
        std::string_view entry = raw;
        if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
        if (entry == name || in_ipv4_network(entry, name)) return true;
        // "example.com", ".example.com" and "*.example.com" all cover the
        // domain itself and every name below it.
        if (entry.starts_with("*.")) entry.remove_prefix(1);
        if (entry.starts_with(".")) entry.remove_prefix(1);
        // An entry of "." or "*." has nothing left by now. Every name ends with an empty text, so
        // without this line it would cover any host written with a final dot.
        if (entry.empty()) continue;
        // The dot test keeps "notexample.com" from matching "example.com", while "api.example.com"
        // does. The size test has to come first, or the index could wrap below zero.
        if (name == entry || (name.size() > entry.size() && name.ends_with(entry) &&
                              name[name.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

}  // namespace

ProxySettings proxy_settings_from(const EnvironmentLookup& environment, const platform::InternetSettings& windows) {
    ProxySettings settings;
    auto all = first_set(environment, {"ALL_PROXY", "all_proxy"});
    auto http = first_set(environment, {"HTTP_PROXY", "http_proxy"});
    auto https = first_set(environment, {"HTTPS_PROXY", "https_proxy"});
    // One proxy variable shuts out the Windows settings for both schemes: with HTTP_PROXY alone
    // set, https goes direct even if Windows names a proxy for it. A scheme's own variable wins
    // over ALL_PROXY.
    if (http || https || all) {
        if (auto chosen = http ? http : all) settings.http = proxy_url(*chosen);
        if (auto chosen = https ? https : all) settings.https = proxy_url(*chosen);
    } else if (windows.proxy_enable.value_or(0) != 0 && windows.proxy_server) {
        apply_windows_proxy_server(utf16_to_utf8_lossy(*windows.proxy_server), settings);
    }
    // Outside the branches above, so the list also applies to a proxy taken from the Windows
    // settings.
    if (auto list = first_set(environment, {"NO_PROXY", "no_proxy"})) settings.no_proxy = split_no_proxy(*list);
    return settings;
}

ProxySettings system_proxy_settings() {
    EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
        auto value = platform::environment_variable(utf8_to_utf16(name));
        if (!value) return std::nullopt;
        return utf16_to_utf8_lossy(*value);
    };
    return proxy_settings_from(environment, platform::read_internet_settings());
}

std::optional<std::string> proxy_for(const ProxySettings& settings, std::string_view scheme, std::string_view host) {
    const auto& proxy = lower(scheme) == "https" ? settings.https : settings.http;
    // No value means a direct connection; HttpClient::send() then hands libcurl an empty proxy
    // text, which also stops it from looking for one itself.
    if (!proxy || bypassed(settings.no_proxy, host)) return std::nullopt;
    return proxy;
}

}  // namespace kestrune::remote
