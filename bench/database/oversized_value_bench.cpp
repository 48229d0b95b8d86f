// What a page's failure over a stored value too large for it costs, now
// that the failure names the value's column and row:
//   KESTRUNE_BENCH_STORE=<a copy of a filled store> oversized_value_bench
// Over the event table of KESTRUNE_BENCH_STORE (else KESTRUNE_BENCH_ROWS,
// 100,000, generated events), the time from ask to answer of one page
// (run_table_query, the pages' path) in four settings, each asked first,
// repeated (nothing written between) and after a commit (commit_a_write, as
// a pass makes one), KESTRUNE_BENCH_RUNS (5) times, median printed with the
// answer's text:
//   - a grid page that succeeds (no oversized value anywhere), for reference;
//   - the newest-first grid over a 1.5 MB message in the newest row;
//   - the oldest-first grid over such a message in the oldest row (the
//     search, newest rows first, reads the whole table before it);
//   - a page that builds a value over the limit while none is stored (the
//     search reads the whole table and finds nothing).
// The rows it writes are taken back at the end, so a store can be used again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/pool_registry.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::query_column;

// Runs `sql` with its text parameters on a pooled connection; the first
// column of its first row, if any.
std::string write(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    auto pool = get_pool("event_logs");
    if (!pool) bench::die(pool.error().text());
    auto connection = (*pool)->get();
    if (!connection) bench::die(connection.error().text());
    auto statement = connection->get().prepare(sql);
    if (!statement) bench::die(sql + ": " + statement.error().text());
    for (std::size_t i = 0; i < parameters.size(); ++i) (void)statement->bind_text(static_cast<int>(i) + 1, parameters[i]);
    auto row = statement->step();
    if (!row) bench::die(sql + ": " + row.error().text());
    return *row ? statement->column_text(0) : std::string();
}

QueryOptions grid(SortDirection order) {
    return {"event_logs",
            {query_column("rowid", "Rowid", std::nullopt), query_column("time_created", "Time", order),
             query_column("log_name", "Log", std::nullopt), query_column("provider_name", "Provider", std::nullopt),
             query_column("message", "Message", std::nullopt)},
            50,
            0};
}

// Median milliseconds of `runs` asks, each preceded by `before`, and the
// last answer's text.
template <class Before>
void measure(const char* what, const QueryOptions& options, long runs, Before before) {
    std::vector<double> times;
    std::string answer;
    for (long run = 0; run < runs; ++run) {
        before();
        const auto started = steady_clock::now();
        const auto rows = run_table_query_blocking(options);
        times.push_back(duration<double, std::milli>(steady_clock::now() - started).count());
        answer = rows ? std::to_string(rows->size()) + " rows" : rows.error();
        wait_for_dynamic_index_creation();
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-14s %9.1f ms  (%s)  load %s\n", what, times[times.size() / 2], answer.c_str(),
                bench::load_text().c_str());
    std::fflush(stdout);
}

void measure_three_ways(const char* title, const QueryOptions& options, long runs) {
    std::printf("%s\n", title);
    bench::commit_a_write();
    measure("first", options, 1, [] {});
    measure("repeated", options, runs, [] {});
    measure("after a commit", options, runs, [] { bench::commit_a_write(); });
}

int run() {
    const long runs = bench::env_number("KESTRUNE_BENCH_RUNS", 5);
    const auto storage = bench::event_storage(bench::env_number("KESTRUNE_BENCH_ROWS", 100'000));
    // The pages' first asks build the indexes these orders want.
    for (SortDirection order : {SortDirection::Desc, SortDirection::Asc}) (void)run_table_query_blocking(grid(order));
    wait_for_dynamic_index_creation();
    std::printf("oversized_value_bench: median of %ld asks\n", runs);

    measure_three_ways("a page that succeeds, newest first:", grid(SortDirection::Desc), runs);

    const std::string huge = "'Payload: ' || replace(hex(zeroblob(768000)), '0', 'x')";
    write("INSERT INTO event_logs (event_logs_id, time_created, log_name, level_display_name, message) VALUES "
          "('bench-oversized', '9999-12-31T00:00:00.0000000Z', 'Application', 'Error', " + huge + ")");
    measure_three_ways("a 1.5 MB message in the newest row, newest first:", grid(SortDirection::Desc), runs);
    write("DELETE FROM event_logs WHERE event_logs_id = 'bench-oversized'");

    const std::string oldest = write("SELECT rowid FROM event_logs ORDER BY time_created LIMIT 1");
    const std::string kept = write("SELECT message FROM event_logs WHERE rowid = " + oldest);
    write("UPDATE event_logs SET message = " + huge + " WHERE rowid = " + oldest);
    measure_three_ways("a 1.5 MB message in the oldest row, oldest first:", grid(SortDirection::Asc), runs);
    write("UPDATE event_logs SET message = ?1 WHERE rowid = " + oldest, {kept});

    QueryOptions built = grid(SortDirection::Desc);
    built.columns.push_back(query_column("message || hex(zeroblob(600000))", "Built", std::nullopt));
    measure_three_ways("a page that builds a value over the limit, none stored:", built, runs);
    return 0;
}

}  // namespace
}  // namespace kestrune

int main() { return kestrune::run(); }
