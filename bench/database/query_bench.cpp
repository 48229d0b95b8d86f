// The pages' recurring queries on a large event table:
//   query_bench [benchmark flags]
// KESTRUNE_BENCH_ROWS sets the number of event rows (default 1,000,000);
// the database lives in a temporary folder that is removed afterwards, or in
// the folder KESTRUNE_BENCH_STORE names, filled only when it holds fewer rows.
//
// Each table query is measured twice: "Fresh" commits a write to event_logs
// (one row set to what it holds) before every ask, as collection does every
// 30 s, so nothing read before may answer, neither a kept answer nor a pooled
// connection's cached pages (bench::commit_a_write); "Repeated" asks again
// with no write between. Times are the whole run_table_query (pool, statement, rows),
// after a first ask whose index build has finished.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "event_fill.hpp"
#include "database/alerts/alert_query.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/stored_text.hpp"
#include "database/page_query/page_planner.hpp"
#include "database/page_query/table_query.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::die;

// The storage folder, filled once for all benchmarks.
struct EventDatabase {
    bench::BenchStorage storage;
    system_clock::time_point alerts_at;

    EventDatabase() {
        if (auto ready = init_database(); !ready) die("init_database: " + ready.error().text());

        const char* env = std::getenv("KESTRUNE_BENCH_ROWS");
        const long rows = env ? std::atol(env) : 1'000'000;
        alerts_at = system_clock::now();
        if (const long stored = stored_rows(); stored >= rows) {
            std::fprintf(stderr, "%ld event rows stored already\n", stored);
            return;
        }
        const auto started = steady_clock::now();
        if (auto filled = bench::fill_event_logs(rows, alerts_at); !filled) die(filled.error().text());
        std::fprintf(stderr, "%ld event rows written in %.1f s\n", rows,
                     duration<double>(steady_clock::now() - started).count());
    }

    ~EventDatabase() { wait_for_dynamic_index_creation(); }

    static long stored_rows() {
        auto pool = get_pool("event_logs");
        if (!pool) die(pool.error().text());
        auto connection = (*pool)->get();
        auto count = connection->get().prepare("SELECT count(*) FROM event_logs");
        if (!count || !count->step().value_or(false)) die("cannot count the stored rows");
        return static_cast<long>(count->column_int64(0));
    }

    static EventDatabase& get() {
        static EventDatabase database;
        return database;
    }
};

// The data view's first page of events, as its built-in configuration asks.
QueryOptions default_event_page() {
    using enum SortDirection;
    return {"EVENT_LOGS",
            {bench::query_column("rowid", "Rowid", std::nullopt), bench::query_column("time_created", "Time Created", Desc),
             bench::query_column("provider_name", "Provider Name", Asc), bench::query_column("log_name", "Log Name", Asc),
             bench::query_column("level_display_name", "Event Level", Asc), bench::query_column("event_id", "Event ID", Asc),
             bench::query_column("message", "Message", Asc), bench::query_column("count(1)", "RowCount", Desc)},
            25,
            0};
}

// A column's value list as the data view's filter popup asks for it: the
// column alone, unfiltered, in its sort order (ascending when unsorted).
QueryOptions value_list(std::string calc, std::string alias, SortDirection order) {
    return {"EVENT_LOGS", {bench::query_column(std::move(calc), std::move(alias), order)}, 25, 0};
}

// The dashboard's "Events by Provider" chart: the column with its counts.
QueryOptions provider_chart() {
    return {"EVENT_LOGS",
            {bench::query_column("provider_name", "Provider Name", SortDirection::Asc),
             bench::query_column("count(1)", "RowCount", SortDirection::Desc)},
            25,
            0};
}

// Each plan once, although a benchmark runs several times.
void print_plan(const char* title, const std::string& sql, const std::vector<nlohmann::json>& parameters) {
    static std::set<std::string> printed;
    if (printed.insert(title).second) bench::print_plan(title, sql, parameters);
}

// The plan of the statement that answers the query first: its plan's own where
// the planner picks one.
void print_table_query_plan(const char* title, const QueryOptions& options) {
    auto pool = get_pool("event_logs");
    auto connection = (*pool)->get();
    if (!connection) die(connection.error().text());
    const TableFacts facts = read_table_facts(connection->get(), "event_logs");
    const auto planned = plan_table_query(options, "event_logs", facts);
    if (!planned) die(planned.error().text());
    const TableQueryStatement statement = first_statement(planned->plan, "event_logs");
    print_plan(title, statement.sql, statement.parameters);
}

// The plan of the query's own statement; the engine may answer it by a
// cheaper one of the same rows.
void run_table_benchmark(benchmark::State& state, const char* title, const QueryOptions& options, bool fresh) {
    EventDatabase::get();
    // Warm: the first run asks for its index; later runs find it.
    if (auto rows = run_table_query(options); !rows) die(rows.error().text());
    wait_for_dynamic_index_creation();
    print_table_query_plan(title, options);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            bench::commit_a_write();
            state.ResumeTiming();
        }
        auto rows = run_table_query(options);
        if (!rows) die(rows.error().text());
        benchmark::DoNotOptimize(rows);
    }
    wait_for_dynamic_index_creation();
}

#define KESTRUNE_TABLE_BENCHMARK(name, title, options)                                                          \
    void BM_##name##_Fresh(benchmark::State& state) { run_table_benchmark(state, title, options, true); }      \
    void BM_##name##_Repeated(benchmark::State& state) { run_table_benchmark(state, title, options, false); }  \
    BENCHMARK(BM_##name##_Fresh)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true); \
    BENCHMARK(BM_##name##_Repeated)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)

KESTRUNE_TABLE_BENCHMARK(DefaultEventPage, "the default event page", default_event_page());
KESTRUNE_TABLE_BENCHMARK(MessageValueList, "the value list of Message",
                         value_list("message", "Message", SortDirection::Asc));
KESTRUNE_TABLE_BENCHMARK(RowCountValueList, "the value list of RowCount",
                         value_list("count(1)", "RowCount", SortDirection::Desc));
KESTRUNE_TABLE_BENCHMARK(ProviderValueList, "the value list of Provider Name",
                         value_list("provider_name", "Provider Name", SortDirection::Asc));
KESTRUNE_TABLE_BENCHMARK(ProviderChart, "the Events by Provider chart", provider_chart());

void BM_AlertQuery(benchmark::State& state) {
    const auto now = EventDatabase::get().alerts_at;
    print_plan("the alert query", ALERT_QUERY, {alert_time_bound(now), kStoredTextBytes});
    std::size_t groups = 0;
    for (auto _ : state) {
        auto rows = run_duplicates_query(now);
        if (!rows) die(rows.error().text());
        groups = rows->size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["groups"] = static_cast<double>(groups);
}

// The same query as the collection thread leaves it running: passes began
// 48 s and 8 s ago, so the list reaches back 63 s instead of 15 s.
void BM_AlertQueryAfterTwoPasses(benchmark::State& state) {
    const auto now = EventDatabase::get().alerts_at;
    const auto pass_before_last = now - seconds(48);
    print_plan("the alert query after two passes", ALERT_QUERY,
               {alert_time_bound(now, pass_before_last), kStoredTextBytes});
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    std::size_t groups = 0;
    for (auto _ : state) {
        auto connection = (*pool)->get();
        if (!connection) die(connection.error().text());
        auto rows = read_recent_alerts(connection->get(), now, pass_before_last);
        if (!rows) die(rows.error().text());
        groups = rows->size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["groups"] = static_cast<double>(groups);
}

BENCHMARK(BM_AlertQuery)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_AlertQueryAfterTwoPasses)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace
}  // namespace kestrune
