/*
 * Decides, from the address text and the click details alone, whether an address may go to the
 * desktop's handler. A click is tested first and its address last; the address check goes over the
 * characters, splits off the scheme and applies that scheme's rule to the rest.
 */
#include "shell/opener.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace kestrune {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986's unreserved, reserved and "%" characters.
bool is_uri_character(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool has_only_uri_characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_uri_character(text[i])) return false;
        // Two hex digits must follow: "%4" at the end of the text fails, "%41" passes.
        if (text[i] == '%' && (i + 2 >= text.size() || !is_hex_digit(text[i + 1]) || !is_hex_digit(text[i + 2])))
            return false;
    }
    return true;
}

// "//" then an authority whose host, between any "user@" and ":port", is not empty.
bool has_host(std::string_view rest) {
    if (!rest.starts_with("//")) return false;
    // The position found counts from the start of rest, so 2 comes off for the slashes; with no
    // delimiter, substr clips the huge length.
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host has colons of its own: "[::1]:80" is cut after the bracket to "[::1]",
    // while ":80" alone leaves nothing and fails.
    const std::size_t port = authority.starts_with('[') ? authority.find("]:") : authority.rfind(':');
    if (port != std::string_view::npos) authority = authority.substr(0, authority.starts_with('[') ? port + 1 : port);
    return !authority.empty();
}

}  // namespace

bool is_openable_link(std::string_view url) {
    if (!has_only_uri_characters(url)) return false;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return has_host(rest);
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

bool is_opener_click(const LinkClick& click, std::string_view url) {
    return click.on_link && click.button == 1 && !click.alt_or_meta && (click.new_window || click.ctrl_or_shift) &&
           is_openable_link(url);
}

}  // namespace kestrune
