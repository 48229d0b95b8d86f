#include "database/page_query/table_query.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "database/page_query/answer_cache.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/exposed_tables.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/spine/clock_reads.hpp"
#include "database/page_query/query_authorizer.hpp"
#include "database/page_query/quick_table_plans.hpp"
#include "database/page_query/single_row_groups.hpp"
#include "database/page_query/statement_calls.hpp"
#include "database/page_query/table_query_index.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

namespace {

// One statement of a page query, under the query's limits (which may span
// several statements) and the authorizer.
Result<std::vector<TableRow>> read_table_query(Connection& connection, const TableQueryStatement& statement,
                                               std::string_view table, const ScopedPageQueryLimits& limits,
                                               PageAnswerTicket* ticket) {
    // Kept while stepping too: SQLite prepares a statement again after the
    // schema changed (a new index), and that preparation is checked as well.
    ScopedQueryAuthorizer authorizer(connection.handle(), table);
    Result<Statement> prepared = connection.prepare_cached(statement.sql);
    if (!prepared) return fail(name_unreadable_table(connection.handle(), table, limits.explain(prepared.error())));
    if (Status few = check_statement_calls(prepared->handle()); !few) return fail(few.error());
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        if (Status bound = prepared->bind_json(static_cast<int>(i) + 1, statement.parameters[i]); !bound)
            return fail(bound.error());

    std::vector<std::string> column_names;
    for (int i = 0; i < prepared->column_count(); ++i) column_names.push_back(prepared->column_name(i));

    std::vector<TableRow> rows;
    std::size_t answer_bytes = 0;
    while (true) {
        Result<bool> has_row = prepared->step();
        if (!has_row) return fail(name_unreadable_table(connection.handle(), table, limits.explain(has_row.error())));
        if (!*has_row) break;
        answer_bytes += table_row_size(*prepared, column_names);
        if (Status fits = limits.check_answer_size(answer_bytes); !fits) return fail(fits.error());
        if (ticket)
            if (Status charged = ticket->charge(answer_bytes); !charged) return fail(charged.error());
        rows.push_back(read_table_row(*prepared, column_names));
    }
    if (Status in_time = limits.check_in_time(); !in_time) return fail(in_time.error());
    return rows;
}

}  // namespace

Result<std::vector<TableRow>> execute_table_query(Connection& connection, const TableQueryStatement& statement,
                                                  std::string_view table) {
    ScopedPageQueryLimits limits(connection.handle(), page_query_limits());
    return read_table_query(connection, statement, table, limits, nullptr);
}

std::optional<std::string> slow_query_line(std::size_t rows, std::chrono::duration<double> elapsed,
                                           std::string_view table) {
    if (elapsed.count() <= 1.0) return std::nullopt;
    return fmt::format("[DB-Slow] {} rows ({:.4f}s) | Table: {}", rows, elapsed.count(), table);
}

namespace {

// The page, when the single-row-groups statement finds its groups single
// rows; nothing when they are not.
Result<std::optional<std::vector<TableRow>>> single_row_groups_page(Connection& connection,
                                                                    const TableQueryStatement& statement,
                                                                    std::string_view table,
                                                                    const ScopedPageQueryLimits& limits,
                                                                    PageAnswerTicket* ticket) {
    Result<std::vector<TableRow>> rows = read_table_query(connection, statement, table, limits, ticket);
    if (!rows) return fail(rows.error());
    const std::string largest_group(LARGEST_GROUP_COLUMN);
    for (TableRow& row : *rows) {
        const auto largest = row.find(largest_group);
        if (largest == row.end() || !largest->is_number_integer() || largest->get<std::int64_t>() > 1)
            return std::optional<std::vector<TableRow>>();
        row.erase(largest);
    }
    return std::optional(std::move(*rows));
}

}  // namespace

Result<TableQueryAnswer> answer_table_query(Connection& connection, const QueryOptions& options,
                                            std::string_view table, PageAnswerTicket* ticket, IndexRequest* index) {
    Result<TableQueryStatement> statement = build_table_query_statement(options, table);
    if (!statement) return fail(statement.error());
    // Read before the limits: a deadline must not cut the list of indexes short.
    const TableFacts facts = read_table_facts(connection, table);
    if (index) *index = table_query_index(options, table, facts);
    // One deadline for the whole query: when the single-row-groups statement
    // finds groups of several rows, the grouped statement gets what is left.
    ScopedPageQueryLimits limits(connection.handle(), page_query_limits());
    if (std::optional<QuickPlan> quick = quick_plan(facts, options, table)) {
        Result<std::vector<TableRow>> rows = run_quick_plan(connection, *quick, table, limits, ticket);
        if (!rows) return fail(rows.error());
        return TableQueryAnswer{std::move(*rows), std::move(quick->statement)};
    }
    if (auto single_rows = build_single_row_groups(options, table, facts)) {
        auto page = single_row_groups_page(connection, single_rows->statement, table, limits, ticket);
        if (!page) return fail(page.error());
        if (*page) return TableQueryAnswer{std::move(**page), std::move(single_rows->statement)};
        // The grouped statement reads the whole table in its grouping; an
        // index of its own columns keeps that within the deadline.
        if (index) *index = table_statement_index(options, table);
    }
    Result<std::vector<TableRow>> rows = read_table_query(connection, *statement, table, limits, ticket);
    if (!rows) return fail(rows.error());
    return TableQueryAnswer{std::move(*rows), std::move(*statement)};
}

namespace {

// The query's own statement and parameters, in the file the pool has open
// now: one answer for as long as that file's data stays as it is.
std::optional<std::string> answer_key(const QueryOptions& options, std::string_view table,
                                      const TableDataVersion& version) {
    Result<TableQueryStatement> statement = build_table_query_statement(options, table);
    if (!statement) return std::nullopt;
    return fmt::format("{}\n{}\n{}", version.file_id(), statement->sql,
                       nlohmann::json(statement->parameters).dump(-1, ' ', false,
                                                                  nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string turn_timed_out_text() { return "Failed to get connection from pool: timed out waiting for connection"; }

Result<std::vector<TableRow>> run_table_query(const QueryOptions& options) {
    return run_table_query(options, std::chrono::steady_clock::now() + pool_timing().connection_timeout);
}

Result<std::vector<TableRow>> run_table_query(const QueryOptions& options,
                                              std::chrono::steady_clock::time_point turn_deadline) {
    const std::optional<std::string_view> table = exposed_table(options.table);
    if (!table) return fail(fmt::format("Access denied: Table '{}' is not exposed.", options.table));

    auto pool = get_pool(*table);
    if (!pool) return fail(pool.error());

    // Read before the query's own read begins: an answer is kept only when
    // no commit began or became visible from here to its end.
    const std::shared_ptr<TableDataVersion> version = table_data_version(*table);
    const std::optional<std::string> key = version ? answer_key(options, *table, *version) : std::nullopt;
    const std::uint64_t read_at = version ? version->current() : 0;
    if (key)
        if (auto kept = shared_answer_cache().find(*key, read_at)) return std::move(*kept);

    // Waiting for room comes before the connection: a query that waits holds none.
    const auto time_left = [turn_deadline] {
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(turn_deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    auto ticket = admit_page_query(time_left());
    if (!ticket) return fail(ticket.error());
    const auto started = std::chrono::steady_clock::now();
    auto connection = (*pool)->get_timeout(time_left(), ConnectionUse::PageQuery);
    if (!connection) return fail("Failed to get connection from pool: " + connection.error().text());

    const ClockReads clock;
    IndexRequest index;
    Result<TableQueryAnswer> answer = answer_table_query(connection->get(), options, *table, &*ticket, &index);
    if (!answer) {
        if (stopped_at_deadline(answer.error()) || stopped_at_temp_file_bound(answer.error()))
            spawn_dynamic_index_creation(*table, index);
        return fail(answer.error());
    }

    if (auto line = slow_query_line(answer->rows.size(), std::chrono::steady_clock::now() - started, options.table))
        print_line(stdout, *line);
    // An answer that read the clock ('now') holds the moment it was asked.
    if (key && !clock.happened() && version->current() == read_at)
        shared_answer_cache().keep(*key, read_at, answer->rows);
    spawn_dynamic_index_creation(*table, index);
    return std::move(answer->rows);
}

namespace {

std::expected<std::vector<TableRow>, std::string> with_query_failed(Result<std::vector<TableRow>> rows) {
    if (!rows) return std::unexpected("Query failed: " + rows.error().text());
    return std::move(*rows);
}

}  // namespace

std::expected<std::vector<TableRow>, std::string> run_table_query_blocking(
    const QueryOptions& options, std::chrono::steady_clock::time_point turn_deadline) {
    return with_query_failed(run_table_query(options, turn_deadline));
}

std::expected<std::vector<TableRow>, std::string> run_table_query_blocking(const QueryOptions& options) {
    return with_query_failed(run_table_query(options));
}

}  // namespace kestrune
