// Exact plans, cheaper than the query's own statement, for the shapes the
// pages ask for most: a column's value list (the column alone, grouped and
// sorted, or with other columns that filters fix to one value each) and a
// row count (count(1) or count(*) alone). Their SQL is the engine's own: it
// names the table, its columns and one of its indexes as the file spells
// them, and takes no text from the pages, so it runs without the pages'
// authorizer (which refuses recursive queries) but under the same page query
// limits. Their rows equal the query's own statement's, value for value and
// in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/table_query_statement.hpp"
#include "database/page_query/table_row.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct QuickPlan {
    enum class Shape {
        // The distinct values as a walk from each value to the next one
        // through an index that starts with the fixed columns and then the
        // column: one index seek per value listed, however many rows hold
        // each value.
        ValueList,
        // The rows counted through the table's narrowest integer index of the
        // schema's own, which is far smaller than the table or a text index.
        RowCount,
    };
    Shape shape;
    TableQueryStatement statement;
    std::vector<std::string> aliases;  // the result names, as the query gave them
    SortDirection direction = SortDirection::Asc;
    std::uint64_t limit = 0;
    std::uint64_t offset = 0;
};

// Value lists listing more values than this are left to the query's own
// statement, which reads the index once instead of seeking for each value.
inline constexpr std::uint64_t kMostWalkedValues = 10'000;

// The index a value list's walk needs (its fixed columns, then the column),
// or none for a query of another shape.
std::optional<IndexRequest> value_list_index(const QueryOptions& options);

// The quick plan for the query on this table, or none when the query has
// neither shape or no index serves it.
std::optional<QuickPlan> quick_plan(const TableFacts& facts, const QueryOptions& options, std::string_view table);

// The plan's rows. Given a ticket, they are charged to the budget of the
// answers in flight as they are read.
Result<std::vector<TableRow>> run_quick_plan(Connection& connection, const QuickPlan& plan, std::string_view table,
                                             const ScopedPageQueryLimits& limits, PageAnswerTicket* ticket = nullptr);

}  // namespace kestrune
