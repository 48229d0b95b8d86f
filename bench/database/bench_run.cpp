/*
 * Gives the benchmark programs their shared setup and helpers. event_storage comes first: it
 * creates the storage folder, initialises the database and fills the event table unless a kept
 * folder was named. commit_a_write and print_plan then take connections from that table's pool, so
 * they need it to have run. Failures in the database helpers go to die, which ends the process, so
 * callers get no error back.
 */
#include "bench_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "event_fill.hpp"
#include "platform/end_process.hpp"

namespace kestrune::bench {

// The fallback serves only an unset variable; a value that does not start with a number reads as
// 0.
long env_number(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value ? std::atol(value) : fallback;
}

void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    platform::end_process(1);
}

std::string load_text() {
    double one = 0, five = 0, fifteen = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        // A partial read clears all three numbers, so the text shows either a full reading or 0.00
        // 0.00 0.00.
        if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) != 3) one = five = fifteen = 0;
        std::fclose(file);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

std::unique_ptr<BenchStorage> event_storage(long rows) {
    const char* kept = std::getenv("KESTRUNE_BENCH_STORE");
    const bool filled_before = kept && *kept;
    // Must exist before init_database, because its constructor points the environment at the
    // benchmark's folder. It applies the same non-empty test to the variable, so both agree on
    // whether the folder is kept.
    auto storage = std::make_unique<BenchStorage>();
    if (auto ready = init_database(); !ready) die("init_database: " + ready.error().text());
    if (!filled_before)
        if (auto filled = fill_event_logs(rows, std::chrono::system_clock::now(), event_mix_from_environment());
            !filled)
            die(filled.error().text());
    return storage;
}

ColumnSpec query_column(std::string calc, std::string alias, std::optional<SortDirection> order) {
    ColumnSpec spec;
    // Copied before the next line moves calc away.
    spec.key = calc;
    spec.calcColumn = std::move(calc);
    spec.selectAlias = std::move(alias);
    spec.orderBy = order;
    return spec;
}

void commit_a_write() {
    constexpr const char* kWrite = "UPDATE event_logs SET record_id = record_id WHERE rowid = 1";
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    {
        // The inner block ends this hold on the pooled connection before the outside one opens and
        // writes.
        auto pooled = (*pool)->get();
        if (!pooled) die(pooled.error().text());
        if (auto written = pooled->get().exec(kWrite); !written) die(written.error().text());
    }
    auto outside = open_keyed_connection(db_path("event_logs"));
    if (!outside) die(outside.error().text());
    if (auto written = outside->exec(kWrite); !written) die(written.error().text());
}

void print_plan(const std::string& title, const std::string& sql, const std::vector<nlohmann::json>& parameters) {
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    auto connection = (*pool)->get();
    if (!connection) die(connection.error().text());
    // SQLite describes the plan without running the statement; the readable text is the fourth
    // column, hence index 3 below.
    auto plan = connection->get().prepare("EXPLAIN QUERY PLAN " + sql);
    if (!plan) die(plan.error().text());
    // SQL parameters count from 1, so parameters[0] binds to 1.
    for (std::size_t i = 0; i < parameters.size(); ++i) (void)plan->bind_json(static_cast<int>(i) + 1, parameters[i]);
    std::fprintf(stderr, "Plan of %s:\n  %s\n", title.c_str(), sql.c_str());
    while (plan->step().value_or(false)) std::fprintf(stderr, "    %s\n", plan->column_text(3).c_str());
}

}  // namespace kestrune::bench
