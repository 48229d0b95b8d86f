// What the deadline-aware LIKE, GLOB and NOCASE of page queries cost against
// the engine's own, on a large event table:
//   pattern_match_bench
// KESTRUNE_BENCH_ROWS sets the number of event rows (default 1,000,000), in a
// temporary folder or in the one KESTRUNE_BENCH_STORE names, filled before;
// KESTRUNE_BENCH_RUNS (7) the runs of each statement.
// Two connections of the same pool read the same file: one runs each
// statement as a page query (under the page query limits, so with the
// replaced functions and collations), the other with the engine's own, under
// the same limits and a progress handler that reads the clock as often, in
// turns. Prints the median time of each, and the machine's load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::die;

// The wall time of preparing and stepping the statement; its one number in `answer`.
double run_ms(Connection& connection, const std::string& sql, long long& answer) {
    const auto started = steady_clock::now();
    auto statement = connection.prepare(sql);
    if (!statement) die(sql + ": " + statement.error().text());
    const auto has_row = statement->step();
    if (!has_row || !*has_row) die(sql + ": no answer");
    answer = statement->column_int64(0);
    return duration<double, std::milli>(steady_clock::now() - started).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace kestrune

int main() {
    using namespace kestrune;
    const long rows = bench::env_number("KESTRUNE_BENCH_ROWS", 1'000'000);
    const long runs = bench::env_number("KESTRUNE_BENCH_RUNS", 7);
    const auto storage = bench::event_storage(rows);
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    auto engine = (*pool)->get();
    auto page = (*pool)->get();
    if (!engine || !page) die("no connections");
    PageQueryLimits limits = page_query_limits();
    limits.deadline = hours(1);
    // Like with like: the engine's connection reads the clock as often and
    // has the same limits, only its functions and collations are its own.
    sqlite3* engine_db = engine->get().handle();
    sqlite3_limit(engine_db, SQLITE_LIMIT_LENGTH, limits.value_bytes);
    sqlite3_limit(engine_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limits.like_pattern_bytes);
    static steady_clock::time_point never = steady_clock::now() + hours(1);
    sqlite3_progress_handler(
        engine_db, 1000, [](void*) { return steady_clock::now() >= never ? 1 : 0; }, nullptr);

    const std::string statements[] = {
        "SELECT count(*) FROM event_logs WHERE message LIKE '%service%'",
        "SELECT count(*) FROM event_logs WHERE message LIKE 'The%fail_d%'",
        "SELECT count(*) FROM event_logs WHERE message NOT LIKE '%\xC3\xA9%'",
        "SELECT count(*) FROM event_logs WHERE provider_name LIKE 'microsoft-windows-%'",
        "SELECT count(*) FROM event_logs WHERE message GLOB '*[Ss]ervice*'",
        "SELECT count(*) FROM (SELECT provider_name FROM event_logs ORDER BY provider_name COLLATE NOCASE, rowid)",
        "SELECT count(DISTINCT message COLLATE NOCASE) FROM event_logs",
        // The longest pattern at every place of a long text: 1,000 characters at each of 1,040,000.
        "SELECT like('%' || hex(zeroblob(499)) || '1%', hex(zeroblob(520000)))",
    };
    std::printf("%ld event rows; %ld runs of each statement, in turns\n", rows, runs);
    for (const std::string& sql : statements) {
        std::vector<double> engine_ms, page_ms;
        long long engine_answer = 0, page_answer = 0;
        const std::string load = bench::load_text();
        for (long run = 0; run < runs; ++run) {
            engine_ms.push_back(run_ms(engine->get(), sql, engine_answer));
            const ScopedPageQueryLimits scope(page->get().handle(), limits);
            page_ms.push_back(run_ms(page->get(), sql, page_answer));
        }
        if (engine_answer != page_answer) die(sql + ": the answers differ");
        std::printf("%-100s engine %8.1f ms, page query %8.1f ms (%+.1f %%) (load %s)\n", sql.c_str(),
                    median(engine_ms), median(page_ms), 100.0 * (median(page_ms) / median(engine_ms) - 1),
                    load.c_str());
    }
    return 0;
}
