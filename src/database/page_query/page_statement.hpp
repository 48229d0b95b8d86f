// One statement of a page query: prepared through the connection's statement
// cache and stepped while the query authorizer restricts it to reading the
// queried table (and the engine's own records that a plan names) and the page
// query limits hold; every row made a TableRow and charged to the answer.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/page_query/table_query_statement.hpp"
#include "database/page_query/table_row.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

// What a query's statements run with: one connection, one table, one set of
// limits (and so one deadline) and one ticket for all of them.
struct PageStatementRunner {
    Connection& connection;
    std::string_view table;
    const ScopedPageQueryLimits& limits;
    PageAnswerTicket* ticket = nullptr;  // given, the rows are charged as they are read

    // Every row, or the database's error (or the limit that stopped it).
    Result<std::vector<TableRow>> run(const TableQueryStatement& statement) const;

    // Steps a statement the engine writes whole (the table, its columns and
    // indexes as the file spells them, no text from the pages) and hands
    // `on_row` each row; a failure of `on_row` ends it. It runs without the
    // pages' authorizer, so it may use what they may not (a recursive walk),
    // under the same limits.
    Status step_own(const TableQueryStatement& statement, const std::function<Status(const Statement&)>& on_row) const;

    // Fails, before anything runs, when one row of the statement makes more
    // calls than statement_calls.hpp allows (or it does not prepare).
    Status check_calls(const TableQueryStatement& statement) const;

    // Charges an answer of `answer_bytes` so far: the query's cap, then the
    // budget of the answers in flight.
    Status charge(std::size_t answer_bytes) const;
};

}  // namespace kestrune
