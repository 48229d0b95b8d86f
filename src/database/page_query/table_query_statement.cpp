/*
 * Writes a page query as one SELECT with its parameters in placeholder order. Bounds are checked
 * before any text is built, then a first pass over the columns validates them and collects the
 * grouping. A second pass writes the select, filter and sort items, which depend on whether the
 * query is grouped. The clauses are joined last, and the length of the whole is checked before the
 * statement is returned.
 */
#include "database/page_query/table_query_statement.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "database/indexes/index_candidates.hpp"
#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {
namespace {

// The grouping expressions, then the first word of each sort item, each once.
std::vector<std::string> index_candidates(const std::vector<std::string>& grouping,
                                          const std::vector<std::string>& sort_items) {
    // The grouping comes first and sort words already in it are skipped: grouping a, b with a sort
    // by b then c gives a, b, c.
    std::vector<std::string> candidates = grouping;
    for (const std::string& item : sort_items) {
        const std::string word(first_word(item));
        if (std::find(candidates.begin(), candidates.end(), word) == candidates.end()) candidates.push_back(word);
    }
    return candidates;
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
        // Expressions are compared as exact text, so a repeated one is grouped once though it is
        // still selected each time.
        if (!is_aggregate(expression) && std::find(grouping.begin(), grouping.end(), expression) == grouping.end())
            grouping.push_back(expression);
    }
    // Needs the complete grouping, hence the separate pass before this line.
    const bool newest_rowid = shows_newest_rowid(options, !grouping.empty());
    for (const ColumnSpec& column : options.columns) {
        const std::string expression =
            newest_rowid && is_plain_rowid(column.calcColumn) ? std::string(kNewestRowid) : column.calcColumn;
        select_items.push_back(expression + " AS " + quote_name(column.selectAlias));
        // The filter uses the column's own expression, not the replaced one, because SQL allows no
        // aggregate such as max(rowid) in WHERE.
        if (auto term = where_term(column, statement.parameters)) where_terms.push_back(std::move(*term));
        if (column.orderBy)
            sort_items.push_back(fmt::format("{} {}", expression, sort_direction_name(*column.orderBy)));
    }

    std::vector<std::string> parts;
    // Without columns there is no grouping either, so the query reads plain rows.
    parts.push_back("SELECT " + (select_items.empty() ? std::string("*") : join(select_items, ", ")));
    parts.push_back(fmt::format("FROM {}", table));
    if (!where_terms.empty()) parts.push_back("WHERE " + join(where_terms, " AND "));
    if (!grouping.empty()) parts.push_back("GROUP BY " + join(grouping, ", "));
    if (!sort_items.empty()) parts.push_back("ORDER BY " + join(sort_items, ", "));
    parts.push_back("LIMIT ? OFFSET ?");
    statement.sql = join(parts, " ");
    if (Status within = check_statement_length(statement.sql); !within) return fail(within.error());

    // These two placeholders end the statement, so their values follow all filter values: two
    // filters give four parameters, with the limit third.
    statement.parameters.push_back(clamp_to_int64(options.limit));
    statement.parameters.push_back(clamp_to_int64(options.offset));
    statement.index_candidates = index_candidates(grouping, sort_items);
    return statement;
}

}  // namespace kestrune
