// Turns a table query from the pages into one parameterised SELECT.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

// A column whose upper-cased expression contains one of these is not grouped.
inline constexpr std::array<std::string_view, 7> AGGREGATE_MARKERS{
    "COUNT(", "SUM(", "AVG(", "MIN(", "MAX(", "ROW_NUMBER(", "ROWID",
};

struct TableQueryStatement {
    std::string sql;
    // Bound by position: the filter values as the pages sent them, then the
    // limit and the offset.
    std::vector<nlohmann::json> parameters;
    // The grouping expressions, then the first word of each sort item.
    std::vector<std::string> index_candidates;
};

// `table` is the exposed table's own name, written into the statement. Fails
// on a query outside the bounds of table_query_bounds.hpp (checked first), on
// an expression that could end the statement or hide text in a comment, and
// on a NUL byte in an expression or alias.
Result<TableQueryStatement> build_table_query_statement(const QueryOptions& options, std::string_view table);

// The data grid's page without its grouping. Every plain column of a query
// is grouped, so the grid's page (a rowid, plain columns and row counts)
// groups every row of the table and sorts every group, although nearly every
// group is one row. This statement reads just the first offset + limit + 1
// rows in sort order, which an index over the sort columns serves at once,
// and answers the page from them, each count as the integer 1, with the size
// of the largest group among them in every row under LARGEST_GROUP_COLUMN.
// Where that is 1 the groups up to the page's end are single rows, and the
// rows without that column are the grouped statement's, with the same types
// and order; otherwise the grouped statement must answer.
//
// There is such a statement only for a query with a "rowid" column, grouped
// columns that are all sorted, and otherwise only count(1) or count(*)
// columns, unfiltered and sorted, if at all, after every grouped column; with
// aliases that differ without regard to case. Then the sort orders the groups
// completely, and the rows of one group lie next to each other in it. Every
// other query keeps its statement.
inline constexpr std::string_view LARGEST_GROUP_COLUMN = "kestrune largest group";
std::optional<TableQueryStatement> build_single_row_groups_statement(const QueryOptions& options,
                                                                    std::string_view table);

}  // namespace kestrune
