// One planner for every page query: it picks, among the plans that give
// exactly the rows of the query's grouped statement (the statement the
// engine builds from the columns, table_query_statement.hpp), the one that
// reads least, and says which index (and record) the query's shape asks for.
//   - a value list walked through an index (value_list_plan.hpp);
//   - a row count through the narrowest index (row_count_plan.hpp);
//   - the grid's page sorted by its Rowid first (rowid_order_plan.hpp);
//   - the grid's page where a count orders tied groups (counted_groups_plan.hpp);
//   - any other grid page (prefix_groups_plan.hpp);
//   - the grouped statement itself, for every other query.
// One set of page query limits covers every statement a plan runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/counted_groups_plan.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/prefix_groups_plan.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/row_count_plan.hpp"
#include "database/page_query/rowid_order_plan.hpp"
#include "database/page_query/table_query_statement.hpp"
#include "database/page_query/table_row.hpp"
#include "database/page_query/value_list_plan.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct GroupedStatementPlan {
    TableQueryStatement statement;
};

using PagePlan = std::variant<ValueListPlan, RowCountPlan, RowidOrderPlan, CountedGroupsPlan, PrefixGroupsPlan,
                              GroupedStatementPlan>;

// What the query's shape asks for: the index its plan reads through (a value
// list's walk, a grid page's first read, otherwise the grouped statement's
// columns), and for a page placed by its counts the record of repeated events.
// Asked for also when the query ran out of time: a query that no index serves
// yet would otherwise fail every time.
struct AskedIndex {
    IndexRequest request;
    bool present = false;  // everything it asks for is there already
};

struct PlannedQuery {
    PagePlan plan;
    AskedIndex index;
};

// Fails as the grouped statement fails to build (the bounds, a forbidden
// expression). `options` must outlive the plan.
Result<PlannedQuery> plan_table_query(const QueryOptions& options, std::string_view table, const TableFacts& facts);

// "value list", "row count", "rowid order", "counted groups", "prefix groups",
// "grouped statement".
std::string_view plan_name(const PagePlan& plan);

// The plan's first statement, as it would run (for printing its query plan).
TableQueryStatement first_statement(const PagePlan& plan, std::string_view table);

struct TableQueryAnswer {
    std::vector<TableRow> rows;
    std::string_view plan;          // plan_name of the plan that answered
    TableQueryStatement statement;  // its first statement
};

// The query's rows on this connection, from the plan the planner picks.
// Given a ticket, the rows are charged to the budget of the answers in flight
// as they are read. Given `index`, it holds what the plan's shape asks for,
// set before the first read, also when the query fails.
Result<TableQueryAnswer> answer_table_query(Connection& connection, const QueryOptions& options,
                                            std::string_view table, PageAnswerTicket* ticket = nullptr,
                                            AskedIndex* index = nullptr);

}  // namespace kestrune
