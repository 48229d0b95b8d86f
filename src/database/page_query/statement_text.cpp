/*
 * Builds and tests the small pieces of SQL text from which a page query's statement is put
 * together. The tests read an expression as plain bytes, without parsing it: they decide whether
 * it may be used, whether it is grouped and whether it is a bare name. The writers put filter
 * values behind "?" and return those values separately, so the order in which terms are written
 * must be the order in which parameters are appended. No function keeps state between calls.
 */
#include "database/page_query/statement_text.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace kestrune {
namespace {

// Upper-cases as full Unicode upper-casing would for a search of ASCII
// markers: besides a-z, only the long s (U+017F), the dotless i (U+0131) and
// the sharp s (U+00DF, "SS") upper-case to ASCII letters.
std::string upper_for_marker_search(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        // Each of these characters takes two bytes in UTF-8, so the extra step here and the loop's
        // own pass over both. "ſum(x)" thus becomes "SUM(X)" and is found by the marker "SUM(".
        if (rest.starts_with("\xC5\xBF")) {
            out += 'S';
            ++i;
        } else if (rest.starts_with("\xC4\xB1")) {
            out += 'I';
            ++i;
        } else if (rest.starts_with("\xC3\x9F")) {
            out += "SS";
            ++i;
        } else {
            // Any other byte above 127 is copied unchanged, so other multi-byte characters stay
            // whole.
            const char c = text[i];
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

}  // namespace

bool is_safe_calc_column(std::string_view expression) {
    using namespace std::string_view_literals;
    // The sv suffix matters for the NUL: as a plain literal it would become an empty view, which
    // is found in every text, and every expression would be refused. The search ignores quoting,
    // so a ";" within a string literal is refused too.
    for (std::string_view forbidden : {";"sv, "--"sv, "/*"sv, "*/"sv, "\0"sv})
        if (expression.find(forbidden) != std::string_view::npos) return false;
    return true;
}

bool is_aggregate(std::string_view calc_column) {
    const std::string upper = upper_for_marker_search(calc_column);
    // A marker counts wherever it stands, so "1 + sum(x)" is an aggregate as a whole and stays out
    // of the grouping.
    return std::any_of(AGGREGATE_MARKERS.begin(), AGGREGATE_MARKERS.end(),
                       [&](std::string_view marker) { return upper.find(marker) != std::string::npos; });
}

// Only `text` is folded, so `lower` must already be in lower case and without blanks around it.
// For " COUNT(1)\n" the first kept byte is 1 and the last is 8, which gives the eight bytes of
// "count(1)". A text of blanks alone equals just the empty string.
bool equals_ignoring_case_and_blanks(std::string_view text, std::string_view lower) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return lower.empty();
    return lower_ascii(text.substr(first, text.find_last_not_of(kBlanks) - first + 1)) == lower;
}

bool is_row_count(std::string_view calc_column) {
    return equals_ignoring_case_and_blanks(calc_column, "count(1)") ||
           equals_ignoring_case_and_blanks(calc_column, "count(*)");
}

bool is_plain_rowid(std::string_view calc_column) { return equals_ignoring_case_and_blanks(calc_column, "rowid"); }

bool shows_newest_rowid(const QueryOptions& options, bool grouped) {
    return grouped && std::none_of(options.columns.begin(), options.columns.end(), [](const ColumnSpec& column) {
               return !is_plain_rowid(column.calcColumn) && lower_ascii(column.selectAlias) == "rowid";
           });
}

std::optional<std::string> plain_name(std::string_view expression) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = expression.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view name = expression.substr(first, expression.find_last_not_of(kBlanks) - first + 1);
    // The ranges are spelled out so that the locale has no say. A quoted name, a dotted one or one
    // with inner blanks gives none.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) return std::nullopt;
    return std::string(name);
}

std::string quote_name(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // Doubling keeps a quote in the name from ending the identifier: a"b is written "a""b".
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::int64_t clamp_to_int64(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The minimum is taken while both sides are unsigned; casting first would turn 2^63 into a
    // negative number before it could be compared.
    return static_cast<std::int64_t>(std::min(value, kMax));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    return fmt::format("{}", fmt::join(parts, separator));
}

std::string filter_condition(std::string_view expression, FilterOperator op) {
    return fmt::format("({} {} ?)", expression, filter_operator_symbol(op));
}

// Each condition and its value are added in the same step, so the nth "?" meets the nth value. The
// outer parentheses hold the alternatives together when the caller joins several columns' terms
// with AND, which binds tighter than OR.
std::optional<std::string> where_term(const ColumnSpec& column, std::vector<nlohmann::json>& parameters) {
    std::vector<std::string> alternatives;
    for (const ColumnFilter& filter : column.filters.value_or(std::vector<ColumnFilter>{})) {
        alternatives.push_back(filter_condition(column.calcColumn, filter.operator_));
        parameters.push_back(filter.value);
    }
    if (alternatives.empty()) return std::nullopt;
    return "(" + join(alternatives, " OR ") + ")";
}

}  // namespace kestrune
