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
#include "database/spine/connection.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/table_query_statement.hpp"
#include "database/page_query/table_row.hpp"

namespace kestrune {

// Runs one statement under the page query limits, its calls counted first
// (page_statement.hpp); returns every row, or the database's error (or the
// limit that stopped it).
// answer_table_query (page_planner.hpp) answers a query through its plan.
Result<std::vector<TableRow>> execute_table_query(Connection& connection, const TableQueryStatement& statement,
                                                  std::string_view table);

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
