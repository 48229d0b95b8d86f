#include "shell/opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kestrune {

bool is_openable_link(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
    return std::ranges::find(kSchemes, scheme) != kSchemes.end();
}

bool is_opener_click(const LinkClick& click, std::string_view url) {
    return click.on_link && click.button == 1 && !click.alt_or_meta && (click.new_window || click.ctrl_or_shift) &&
           is_openable_link(url);
}

}  // namespace kestrune
