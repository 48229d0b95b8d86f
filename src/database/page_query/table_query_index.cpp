/*
 * Derives the index request for a query, either from its own statement or from the plan chosen for
 * it. The first way splits the columns into those fixed to one value and those that are grouped or
 * sorted, with no name in both lists. A query that cannot be built or planned yields an empty
 * request instead of an error.
 */
#include "database/page_query/table_query_index.hpp"

#include <algorithm>

#include "database/page_query/page_planner.hpp"
#include "database/page_query/table_query_statement.hpp"

namespace kestrune {

// Fixed columns first: the rows a filter picks are then one range of the
// index, already in the order of the columns after them.
IndexRequest table_statement_index(const QueryOptions& options, std::string_view table) {
    const Result<TableQueryStatement> statement = build_table_query_statement(options, table);
    if (!statement) return {};
    IndexRequest index;
    for (const ColumnSpec& column : options.columns) {
        // Filters on one column are joined by OR, so two equality filters would pick two ranges
        // and leave the column unfixed.
        const bool one_value = column.filters && column.filters->size() == 1 &&
                               column.filters->front().operator_ == FilterOperator::Equal;
        if (!one_value || is_aggregate(column.calcColumn)) continue;
        if (std::optional<std::string> name = plain_name(column.calcColumn)) index.equal.push_back(std::move(*name));
    }
    // unique() drops only neighbours, so names that differ in ASCII case must be brought together
    // first.
    std::sort(index.equal.begin(), index.equal.end(),
              [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); });
    index.equal.erase(std::unique(index.equal.begin(), index.equal.end(),
                                  [](const std::string& a, const std::string& b) { return same_sql_name(a, b); }),
                      index.equal.end());
    // The candidates keep their order, less the fixed names: with a fixed, the candidates a, b, c
    // leave b, c.
    for (IndexColumn& column : index_request_from_candidates(statement->index_candidates).ordered) {
        const bool fixed = std::any_of(index.equal.begin(), index.equal.end(),
                                       [&](const std::string& name) { return same_sql_name(name, column.name); });
        if (!fixed) index.ordered.push_back(std::move(column));
    }
    return index;
}

IndexRequest table_query_index(const QueryOptions& options, std::string_view table, const TableFacts& facts) {
    Result<PlannedQuery> planned = plan_table_query(options, table, facts);
    return planned ? planned->index.request : IndexRequest{};
}

}  // namespace kestrune
