// The table query engine behind the pages' data grids, value lists and
// charts: one parameterised SELECT over one exposed table, run on a pooled
// connection of that table's database.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/indexes/index_request.hpp"
#include "database/spine/connection.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/table_query_statement.hpp"
#include "database/page_query/table_row.hpp"

namespace kestrune {

// Prepares the statement (through the connection's statement cache) and runs
// it while the query authorizer restricts it to reading `table` and the page
// query limits hold; returns every row, or the database's error (or the
// limit that stopped it).
Result<std::vector<TableRow>> execute_table_query(Connection& connection, const TableQueryStatement& statement,
                                                  std::string_view table);

struct TableQueryAnswer {
    std::vector<TableRow> rows;
    TableQueryStatement statement;  // the one that gave the rows
};

// The query's rows on this connection: from a quick plan when one serves it
// (quick_table_plans.hpp), from its single-row-groups statement when it has
// one and that finds the page's groups single rows (single_row_groups.hpp),
// else from its own statement. One set of page query limits covers them all.
// Given a ticket, the rows are charged to the budget of the answers in flight
// as they are read. Given `index`, it holds what the query's shape asks for
// (table_query_index.hpp), set before the first read, also when the query
// fails: where the single-row-groups statement finds groups of several rows,
// the index of the statement that then reads them.
Result<TableQueryAnswer> answer_table_query(Connection& connection, const QueryOptions& options,
                                            std::string_view table, PageAnswerTicket* ticket = nullptr,
                                            IndexRequest* index = nullptr);

// "[DB-Slow] {rows} rows ({seconds}s) | Table: {table}" for a query that took
// more than one second; none otherwise.
std::optional<std::string> slow_query_line(std::size_t rows, std::chrono::duration<double> elapsed,
                                           std::string_view table);

// Checks the table, runs the query and hands the index its shape asks for to
// dynamic index creation, also when the query ran out of time: a query that
// no index serves yet would otherwise fail every time. Its waits for room
// among the answers in flight and for a connection end at `turn_deadline`
// together; without one, at the pool's checkout time from now.
Result<std::vector<TableRow>> run_table_query(const QueryOptions& options,
                                              std::chrono::steady_clock::time_point turn_deadline);
Result<std::vector<TableRow>> run_table_query(const QueryOptions& options);

// run_table_query with its error as "Query failed: {error}".
std::expected<std::vector<TableRow>, std::string> run_table_query_blocking(
    const QueryOptions& options, std::chrono::steady_clock::time_point turn_deadline);
std::expected<std::vector<TableRow>, std::string> run_table_query_blocking(const QueryOptions& options);

// The error of a query whose deadline came while it still waited for a
// thread to run on: it waited its checkout time for a connection, so the
// checkout's own text, "Failed to get connection from pool: timed out
// waiting for connection".
std::string turn_timed_out_text();

}  // namespace kestrune
