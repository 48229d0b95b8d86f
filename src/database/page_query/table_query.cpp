#include "database/page_query/table_query.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "database/page_query/answer_cache.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/exposed_tables.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/spine/clock_reads.hpp"
#include "database/page_query/page_planner.hpp"
#include "database/page_query/page_statement.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

Result<std::vector<TableRow>> execute_table_query(Connection& connection, const TableQueryStatement& statement,
                                                  std::string_view table) {
    ScopedPageQueryLimits limits(connection.handle(), page_query_limits());
    const PageStatementRunner runner{connection, table, limits};
    if (Status few = runner.check_calls(statement); !few) return fail(few.error());
    return runner.run(statement);
}

std::optional<std::string> slow_query_line(std::size_t rows, std::chrono::duration<double> elapsed,
                                           std::string_view table) {
    if (elapsed.count() <= 1.0) return std::nullopt;
    return fmt::format("[DB-Slow] {} rows ({:.4f}s) | Table: {}", rows, elapsed.count(), table);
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

namespace {

// A query stopped at its deadline (or its temporary files' bound) asks for
// its index, unless that is there already: then no index would help its
// shape, which is said once.
void ask_index_after_stop(const QueryOptions& options, std::string_view table, const AskedIndex& index) {
    if (!index.present) {
        spawn_dynamic_index_creation(table, index.request);
        return;
    }
    static std::mutex mutex;
    static std::set<std::size_t> told;  // the shapes' statements, hashed
    const Result<TableQueryStatement> statement = build_table_query_statement(options, table);
    if (!statement) return;
    {
        std::lock_guard lock(mutex);
        // Bounded: a page that sends endless shapes hears each again later.
        if (told.size() >= 1024) told.clear();
        if (!told.insert(std::hash<std::string>{}(statement->sql)).second) return;
    }
    print_line(stdout, fmt::format("[DB-Slow] A query of {} was stopped although the index its shape asks for "
                                   "is there: it reads every row it groups, which no index shortens",
                                   table));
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
    AskedIndex index;
    Result<TableQueryAnswer> answer = answer_table_query(connection->get(), options, *table, &*ticket, &index);
    if (!answer) {
        if (stopped_at_deadline(answer.error()) || stopped_at_temp_file_bound(answer.error()))
            ask_index_after_stop(options, *table, index);
        return fail(answer.error());
    }

    if (auto line = slow_query_line(answer->rows.size(), std::chrono::steady_clock::now() - started, options.table))
        print_line(stdout, *line);
    // An answer that read the clock ('now') holds the moment it was asked.
    if (key && !clock.happened() && version->current() == read_at)
        shared_answer_cache().keep(*key, read_at, answer->rows);
    spawn_dynamic_index_creation(*table, index.request);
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
