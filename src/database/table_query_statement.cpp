/*
 * Builds the SELECT for a table query together with its parameters and the expressions worth
 * indexing. One pass over the requested columns fills the select, filter, grouping and sort lists,
 * which are then joined in the order SQL demands. The placeholders carry no numbers, so the
 * parameters must be collected in the order their question marks appear: filter values first, then
 * limit and offset. Expressions go into the text as written once they pass is_safe_calc_column,
 * and aliases are quoted.
 */
#include "database/table_query_statement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "database/index_candidates.hpp"

namespace kestrune {
namespace {

bool is_safe_calc_column(std::string_view expression) {
    using namespace std::string_view_literals;
    // The search does not look at quoting, so a semicolon inside a string literal is refused as
    // well. The sv suffix keeps the NUL as a view of length one; a plain "\0" would become an
    // empty view, which is found in every text.
    for (std::string_view forbidden : {";"sv, "--"sv, "/*"sv, "*/"sv, "\0"sv})
        if (expression.find(forbidden) != std::string_view::npos) return false;
    return true;
}

// Upper-cases as full Unicode upper-casing would for a search of ASCII
// markers: besides a-z, only the long s (U+017F), the dotless i (U+0131) and
// the sharp s (U+00DF, "SS") upper-case to ASCII letters.
std::string upper_for_marker_search(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\xC5\xBF")) {
            out += 'S';
            // These letters take two bytes in UTF-8; the extra step passes over the second, so
            // that "\xC5\xBFum" becomes "SUM".
            ++i;
        } else if (rest.starts_with("\xC4\xB1")) {
            out += 'I';
            ++i;
        } else if (rest.starts_with("\xC3\x9F")) {
            out += "SS";
            ++i;
        } else {
            const char c = text[i];
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

// A marker counts wherever it stands in the expression, not only at its start.
bool is_aggregate(std::string_view calc_column) {
    const std::string upper = upper_for_marker_search(calc_column);
    return std::any_of(AGGREGATE_MARKERS.begin(), AGGREGATE_MARKERS.end(),
                       [&](std::string_view marker) { return upper.find(marker) != std::string::npos; });
}

// An inner double quote is doubled, as SQL requires: the alias a"b becomes "a""b".
std::string quote_alias(std::string_view alias) {
    std::string quoted = "\"";
    for (char c : alias) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

// The pages' unsigned limit and offset, clamped to what SQLite's signed
// parameters hold: a huge offset then skips everything instead of wrapping
// round to a negative number, which SQLite would read as no offset.
std::int64_t clamp_to_int64(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, kMax));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    return fmt::format("{}", fmt::join(parts, separator));
}

}  // namespace

Result<TableQueryStatement> build_table_query_statement(const QueryOptions& options, std::string_view table) {
    TableQueryStatement statement;
    std::vector<std::string> select_items, where_terms, grouping, sort_items;

    for (const ColumnSpec& column : options.columns) {
        const std::string& expression = column.calcColumn;
        if (!is_safe_calc_column(expression)) return fail("Invalid calc_column expression: " + expression);
        // SQLite stops reading statement text at a NUL, so one in an alias would cut off the rest
        // of the query.
        if (column.selectAlias.find('\0') != std::string::npos)
            return fail("Invalid select alias: " + column.selectAlias);
        select_items.push_back(expression + " AS " + quote_alias(column.selectAlias));

        std::vector<std::string> alternatives;
        for (const ColumnFilter& filter : column.filters.value_or(std::vector<ColumnFilter>{})) {
            alternatives.push_back(fmt::format("({} {} ?)", expression, filter_operator_symbol(filter.operator_)));
            statement.parameters.push_back(filter.value);
        }
        // Filters of one column are alternatives, while different columns must all hold: two
        // filters on a and one on b give ((a op ?) OR (a op ?)) AND ((b op ?)).
        if (!alternatives.empty()) where_terms.push_back("(" + join(alternatives, " OR ") + ")");

        // Each expression without an aggregate is grouped by once, even when no column aggregates,
        // so rows equal in all selected columns then come back as one. With aggregates alone there
        // is no GROUP BY and the whole table forms a single group.
        if (!is_aggregate(expression) && std::find(grouping.begin(), grouping.end(), expression) == grouping.end())
            grouping.push_back(expression);
        if (column.orderBy)
            sort_items.push_back(fmt::format("{} {}", expression, sort_direction_name(*column.orderBy)));
    }

    std::vector<std::string> parts;
    // Without columns the other lists stay empty too, and the query is a plain page of all the
    // table's columns.
    parts.push_back("SELECT " + (select_items.empty() ? std::string("*") : join(select_items, ", ")));
    parts.push_back(fmt::format("FROM {}", table));
    if (!where_terms.empty()) parts.push_back("WHERE " + join(where_terms, " AND "));
    if (!grouping.empty()) parts.push_back("GROUP BY " + join(grouping, ", "));
    if (!sort_items.empty()) parts.push_back("ORDER BY " + join(sort_items, ", "));
    parts.push_back("LIMIT ? OFFSET ?");
    statement.sql = join(parts, " ");

    // Pushed last and in this order to match the closing "LIMIT ? OFFSET ?".
    statement.parameters.push_back(clamp_to_int64(options.limit));
    statement.parameters.push_back(clamp_to_int64(options.offset));

    // Grouped expressions come first, then the first word of each sort item unless it is already
    // listed, so no candidate occurs twice.
    statement.index_candidates = grouping;
    for (const std::string& item : sort_items) {
        const std::string word(first_word(item));
        if (std::find(statement.index_candidates.begin(), statement.index_candidates.end(), word) ==
            statement.index_candidates.end())
            statement.index_candidates.push_back(word);
    }
    return statement;
}

}  // namespace kestrune
