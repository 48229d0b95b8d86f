// The pages' recurring queries on a large event table:
//   query_bench [benchmark flags]
// KESTRUNE_BENCH_ROWS sets the number of event rows (default 1,000,000);
// the database lives in a temporary folder that is removed afterwards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_storage.hpp"
#include "core/time_text.hpp"
#include "database/alert_query.hpp"
#include "database/dynamic_index.hpp"
#include "database/init_database.hpp"
#include "database/pool_registry.hpp"
#include "database/table_query.hpp"
#include "database/transaction.hpp"
#include "database/upsert.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;

constexpr int kRecentAlertRows = 1000;
constexpr int kChunkRows = 5000;

const char* const kLogs[] = {"System", "Application", "Security", "Setup", "Microsoft-Windows-PowerShell/Operational"};
const char* const kLevels[] = {"Information", "Information", "Information", "Warning", "Error", "Critical"};
const char* const kProviders[] = {"Service Control Manager", "Microsoft-Windows-Kernel-General", "EventLog",
                                  "Microsoft-Windows-Security-Auditing", "Application Error", "Schannel",
                                  "Microsoft-Windows-DistributedCOM", "Microsoft-Windows-WindowsUpdateClient"};

std::string stored_time(system_clock::time_point t) {
    const auto whole = floor<seconds>(t);
    return date_time_text(whole) + fmt::format(".{:06}0Z", floor<microseconds>(t - whole).count());
}

std::vector<ColumnValue> event_row(long i, system_clock::time_point time, const char* level, long event_id) {
    const std::string id = std::to_string(i);
    return {
        {"event_logs_id", "evt-" + id},
        {"record_id", id},
        {"log_name", std::string(kLogs[i % 5])},
        {"level_display_name", std::string(level)},
        {"provider_name", std::string(kProviders[i % 8])},
        {"time_created", stored_time(time)},
        {"container_log", std::string(kLogs[i % 5])},
        {"event_id", static_cast<std::int64_t>(event_id)},
        {"message", fmt::format("The {} service entered the stopped state after {} attempts (code 0x{:08X}).",
                                kProviders[(i / 7) % 8], i % 97, static_cast<unsigned>(i * 2654435761u))},
    };
}

void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The storage folder, filled once for all benchmarks.
struct EventDatabase {
    bench::BenchStorage storage;
    system_clock::time_point alerts_at;

    EventDatabase() {
        if (auto ready = init_database(); !ready) die("init_database: " + ready.error().text());

        const char* env = std::getenv("KESTRUNE_BENCH_ROWS");
        const long rows = env ? std::atol(env) : 1'000'000;
        alerts_at = system_clock::now();
        const auto started = steady_clock::now();
        auto pool = get_pool("event_logs");
        if (!pool) die(pool.error().text());
        auto connection = (*pool)->get();
        if (!connection) die(connection.error().text());
        for (long first = 0; first < rows; first += kChunkRows) {
            auto transaction = connection->get().transaction();
            if (!transaction) die(transaction.error().text());
            for (long i = first; i < std::min(rows, first + kChunkRows); ++i) {
                // The last rows are the recent serious events, in 200 groups;
                // the others spread over the 30 days before.
                const bool recent = i >= rows - kRecentAlertRows;
                const auto time = recent ? alerts_at - milliseconds(rows - i)
                                         : alerts_at - hours(24 * 30) + seconds(i * 2'592'000L / rows);
                const auto values = recent ? event_row(i, time, "Error", 1000 + i % 200)
                                           : event_row(i, time, kLevels[i % 6], 1000 + i % 400);
                if (auto written = upsert_row(connection->get(), "event_logs", {"event_logs_id"}, values); !written)
                    die(written.error().text());
            }
            if (auto committed = transaction->commit(); !committed) die(committed.error().text());
        }
        std::fprintf(stderr, "%ld event rows written in %.1f s\n", rows,
                     duration<double>(steady_clock::now() - started).count());
    }

    ~EventDatabase() { wait_for_dynamic_index_creation(); }

    static EventDatabase& get() {
        static EventDatabase database;
        return database;
    }
};

ColumnSpec column(std::string calc, std::string alias, std::optional<SortDirection> order) {
    ColumnSpec spec;
    spec.key = calc;
    spec.calcColumn = std::move(calc);
    spec.selectAlias = std::move(alias);
    spec.orderBy = order;
    return spec;
}

// The data view's first page of events, as its built-in configuration asks.
QueryOptions default_event_page() {
    using enum SortDirection;
    return {"EVENT_LOGS",
            {column("rowid", "Rowid", std::nullopt), column("time_created", "Time Created", Desc),
             column("provider_name", "Provider Name", Asc), column("log_name", "Log Name", Asc),
             column("level_display_name", "Event Level", Asc), column("event_id", "Event ID", Asc),
             column("message", "Message", Asc), column("count(1)", "RowCount", Desc)},
            25,
            0};
}

// A column's value list: its distinct values with their counts.
QueryOptions provider_value_list() {
    return {"EVENT_LOGS",
            {column("provider_name", "Provider Name", SortDirection::Asc),
             column("count(1)", "RowCount", SortDirection::Desc)},
            25,
            0};
}

// Each plan once, although a benchmark runs several times.
void print_plan(const char* title, const std::string& sql, const std::vector<nlohmann::json>& parameters) {
    static std::set<std::string> printed;
    if (!printed.insert(title).second) return;
    auto pool = get_pool("event_logs");
    auto connection = (*pool)->get();
    auto plan = connection->get().prepare("EXPLAIN QUERY PLAN " + sql);
    if (!plan) die(plan.error().text());
    for (std::size_t i = 0; i < parameters.size(); ++i) (void)plan->bind_json(static_cast<int>(i) + 1, parameters[i]);
    std::fprintf(stderr, "Plan of %s:\n  %s\n", title, sql.c_str());
    while (plan->step().value_or(false)) std::fprintf(stderr, "    %s\n", plan->column_text(3).c_str());
}

// The plan of the statement that answers the query: the one without its
// grouping where the query has one.
void print_table_query_plan(const char* title, const QueryOptions& options) {
    if (const auto single_rows = build_single_row_groups_statement(options, "event_logs")) {
        print_plan(title, single_rows->sql, single_rows->parameters);
        return;
    }
    const auto statement = build_table_query_statement(options, "event_logs");
    if (!statement) die(statement.error().text());
    print_plan(title, statement->sql, statement->parameters);
}

void run_table_benchmark(benchmark::State& state, const char* title, const QueryOptions& options) {
    EventDatabase::get();
    // Warm: the first run asks for its index; later runs find it.
    if (auto rows = run_table_query(options); !rows) die(rows.error().text());
    wait_for_dynamic_index_creation();
    print_table_query_plan(title, options);
    for (auto _ : state) {
        auto rows = run_table_query(options);
        if (!rows) die(rows.error().text());
        benchmark::DoNotOptimize(rows);
    }
    wait_for_dynamic_index_creation();
}

void BM_DefaultEventPage(benchmark::State& state) {
    run_table_benchmark(state, "the default event page", default_event_page());
}

void BM_ProviderValueList(benchmark::State& state) {
    run_table_benchmark(state, "a value list with counts", provider_value_list());
}

void BM_AlertQuery(benchmark::State& state) {
    const auto now = EventDatabase::get().alerts_at;
    print_plan("the alert query", ALERT_QUERY, {alert_time_bound(now)});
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
    print_plan("the alert query after two passes", ALERT_QUERY, {alert_time_bound(now, pass_before_last)});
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

BENCHMARK(BM_DefaultEventPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ProviderValueList)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_AlertQuery)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_AlertQueryAfterTwoPasses)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace
}  // namespace kestrune
