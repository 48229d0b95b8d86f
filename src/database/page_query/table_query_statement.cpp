#include "database/page_query/table_query_statement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "database/indexes/index_candidates.hpp"
#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {
namespace {

bool is_safe_calc_column(std::string_view expression) {
    using namespace std::string_view_literals;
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

bool is_aggregate(std::string_view calc_column) {
    const std::string upper = upper_for_marker_search(calc_column);
    return std::any_of(AGGREGATE_MARKERS.begin(), AGGREGATE_MARKERS.end(),
                       [&](std::string_view marker) { return upper.find(marker) != std::string::npos; });
}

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

// The column's filters as one WHERE term, their values appended to `parameters`.
std::optional<std::string> where_term(const ColumnSpec& column, std::vector<nlohmann::json>& parameters) {
    std::vector<std::string> alternatives;
    for (const ColumnFilter& filter : column.filters.value_or(std::vector<ColumnFilter>{})) {
        alternatives.push_back(
            fmt::format("({} {} ?)", column.calcColumn, filter_operator_symbol(filter.operator_)));
        parameters.push_back(filter.value);
    }
    if (alternatives.empty()) return std::nullopt;
    return "(" + join(alternatives, " OR ") + ")";
}

// The grouping expressions, then the first word of each sort item, each once.
std::vector<std::string> index_candidates(const std::vector<std::string>& grouping,
                                          const std::vector<std::string>& sort_items) {
    std::vector<std::string> candidates = grouping;
    for (const std::string& item : sort_items) {
        const std::string word(first_word(item));
        if (std::find(candidates.begin(), candidates.end(), word) == candidates.end()) candidates.push_back(word);
    }
    return candidates;
}

std::string where_clause(const std::vector<std::string>& where_terms) {
    return where_terms.empty() ? std::string() : " WHERE " + join(where_terms, " AND ");
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The expression is `lower` apart from ASCII case and surrounding blanks.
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

// The single-row-groups statement's own names begin with this; no page alias may.
constexpr std::string_view kInternalNames = "kestrune ";

std::string group_key(std::size_t index) { return fmt::format("\"{}group key {}\"", kInternalNames, index + 1); }

// The offset + limit + 1 rows that show whether the page's groups are single rows.
std::int64_t rows_through_next_page_row(const QueryOptions& options) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t through_page = options.offset > kMax - options.limit ? kMax : options.offset + options.limit;
    return clamp_to_int64(through_page == kMax ? kMax : through_page + 1);
}

}  // namespace

Result<TableQueryStatement> build_table_query_statement(const QueryOptions& options, std::string_view table) {
    if (Status within = check_table_query_bounds(options); !within) return fail(within.error());
    TableQueryStatement statement;
    std::vector<std::string> select_items, where_terms, grouping, sort_items;

    for (const ColumnSpec& column : options.columns) {
        const std::string& expression = column.calcColumn;
        if (!is_safe_calc_column(expression)) return fail("Invalid calc_column expression: " + expression);
        if (column.selectAlias.find('\0') != std::string::npos)
            return fail("Invalid select alias: " + column.selectAlias);
        select_items.push_back(expression + " AS " + quote_alias(column.selectAlias));
        if (auto term = where_term(column, statement.parameters)) where_terms.push_back(std::move(*term));
        if (!is_aggregate(expression) && std::find(grouping.begin(), grouping.end(), expression) == grouping.end())
            grouping.push_back(expression);
        if (column.orderBy)
            sort_items.push_back(fmt::format("{} {}", expression, sort_direction_name(*column.orderBy)));
    }

    std::vector<std::string> parts;
    parts.push_back("SELECT " + (select_items.empty() ? std::string("*") : join(select_items, ", ")));
    parts.push_back(fmt::format("FROM {}", table));
    if (!where_terms.empty()) parts.push_back("WHERE " + join(where_terms, " AND "));
    if (!grouping.empty()) parts.push_back("GROUP BY " + join(grouping, ", "));
    if (!sort_items.empty()) parts.push_back("ORDER BY " + join(sort_items, ", "));
    parts.push_back("LIMIT ? OFFSET ?");
    statement.sql = join(parts, " ");
    if (Status within = check_statement_length(statement.sql); !within) return fail(within.error());

    statement.parameters.push_back(clamp_to_int64(options.limit));
    statement.parameters.push_back(clamp_to_int64(options.offset));
    statement.index_candidates = index_candidates(grouping, sort_items);
    return statement;
}

std::optional<TableQueryStatement> build_single_row_groups_statement(const QueryOptions& options,
                                                                    std::string_view table) {
    std::vector<std::string> select_items, aliases, key_items, where_terms, grouping, sort_items, key_order;
    std::vector<std::string> sorted;  // the expression of each sort item
    std::vector<nlohmann::json> filter_values;
    bool has_rowid = false;
    std::optional<std::size_t> sorted_before_count;  // sort items ahead of the first count's

    for (const ColumnSpec& column : options.columns) {
        const std::string& expression = column.calcColumn;
        // The page's names must stay apart, and apart from the statement's own.
        const std::string alias = lower_ascii(column.selectAlias);
        if (!is_safe_calc_column(expression) || alias.empty() || alias.find('\0') != std::string::npos ||
            alias.starts_with(kInternalNames) || std::find(aliases.begin(), aliases.end(), alias) != aliases.end())
            return std::nullopt;
        aliases.push_back(alias);
        const bool grouped = !is_aggregate(expression);
        const bool count = is_row_count(expression);
        if (equals_ignoring_case_and_blanks(expression, "rowid")) {
            has_rowid = true;
        } else if (!grouped && !count) {
            return std::nullopt;  // another aggregate, or an expression of the rowid
        }
        // A filter on a count fails in the grouped statement, and must go on failing.
        if (count && column.filters && !column.filters->empty()) return std::nullopt;
        select_items.push_back((count ? std::string("1") : expression) + " AS " + quote_alias(column.selectAlias));
        if (auto term = where_term(column, filter_values)) where_terms.push_back(std::move(*term));
        auto key = std::find(grouping.begin(), grouping.end(), expression);
        if (grouped && key == grouping.end()) {
            grouping.push_back(expression);
            key_items.push_back(expression + " AS " + group_key(grouping.size() - 1));
            key = grouping.end() - 1;
        }
        if (!column.orderBy) continue;
        if (count) {
            if (!sorted_before_count) sorted_before_count = sorted.size();  // every count is 1: left out
        } else if (grouped) {
            const std::string_view direction = sort_direction_name(*column.orderBy);
            sort_items.push_back(fmt::format("{} {}", expression, direction));
            key_order.push_back(fmt::format("{} {}", group_key(static_cast<std::size_t>(key - grouping.begin())),
                                            direction));
            sorted.push_back(expression);
        } else {
            return std::nullopt;  // a sort by the rowid
        }
    }
    // The grouped columns sorted ahead of every count order the groups
    // completely, so that no two groups tie and a count sorts nothing.
    const auto ordering = static_cast<std::ptrdiff_t>(sorted_before_count.value_or(sorted.size()));
    const auto sorts_all_groups = std::all_of(grouping.begin(), grouping.end(), [&](const std::string& expression) {
        return std::find(sorted.begin(), sorted.begin() + ordering, expression) != sorted.begin() + ordering;
    });
    if (!has_rowid || grouping.empty() || !sorts_all_groups) return std::nullopt;

    std::vector<std::string> page_columns;
    for (const ColumnSpec& column : options.columns)
        page_columns.push_back(quote_alias(column.selectAlias) + " AS " + quote_alias(column.selectAlias));
    TableQueryStatement statement;
    statement.sql = fmt::format(
        "WITH \"{0}page\" AS MATERIALIZED (SELECT {1}, {2} FROM {3}{4} ORDER BY {5} LIMIT ?) "
        "SELECT {6}, (SELECT max(n) FROM (SELECT count(1) AS n FROM \"{0}page\" GROUP BY {7})) AS {8} "
        "FROM \"{0}page\" ORDER BY {9} LIMIT ? OFFSET ?",
        kInternalNames, join(select_items, ", "), join(key_items, ", "), table, where_clause(where_terms),
        join(sort_items, ", "), join(page_columns, ", "),
        [&] {
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < grouping.size(); ++i) keys.push_back(group_key(i));
            return join(keys, ", ");
        }(),
        quote_alias(LARGEST_GROUP_COLUMN), join(key_order, ", "));
    statement.parameters = std::move(filter_values);
    statement.parameters.push_back(rows_through_next_page_row(options));
    statement.parameters.push_back(clamp_to_int64(options.limit));
    statement.parameters.push_back(clamp_to_int64(options.offset));
    statement.index_candidates = index_candidates({}, sort_items);
    return statement;
}

}  // namespace kestrune
