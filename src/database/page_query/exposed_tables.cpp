#include "database/page_query/exposed_tables.hpp"

#include <algorithm>
#include <string>

namespace kestrune {
namespace {

// Lower-cases as full Unicode lower-casing would for a comparison with ASCII
// names: besides A-Z, only the Kelvin sign (U+212A) lower-cases to an ASCII
// letter; every other non-ASCII character stays and so never matches.
std::string lower_for_ascii_comparison(std::string_view text) {
    static constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, kKelvinSign.size()) == kKelvinSign) {
            out += 'k';
            i += kKelvinSign.size() - 1;
            continue;
        }
        const char c = text[i];
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

}  // namespace

std::optional<std::string_view> exposed_table(std::string_view requested) {
    const std::string lowered = lower_for_ascii_comparison(requested);
    const auto found = std::find(EXPOSED_TABLES.begin(), EXPOSED_TABLES.end(), lowered);
    if (found == EXPOSED_TABLES.end()) return std::nullopt;
    return *found;
}

}  // namespace kestrune
