// A flood of page queries and the memory it leaves behind:
//   page_flood_bench
// KESTRUNE_BENCH_FLOOD (200) table queries at once, as get_table_data runs
// them (each on the runtime's pool for blocking work, its rows made a JSON
// value and written as text), in KESTRUNE_BENCH_ROUNDS (4) rounds, over an
// event table of KESTRUNE_BENCH_ROWS (1,000,000) generated events; then
// KESTRUNE_BENCH_IDLE_SECONDS (60) idle. The queries are the pages' own: the
// data grid's first page and a long page, value lists with counts, a chart's
// day buckets, and the grid sorted by the message text (no index serves it).
// Prints, after each round and every 5 s of the idle time, this process's
// resident memory (VmRSS) and its anonymous part (RssAnon), the resident peak
// (VmHWM) and the anonymous peak (sampled every 20 ms), with the load.
// KESTRUNE_BENCH_STORE names a storage folder filled before (AppData and
// credentials inside, as bench/web/fill_event_storage leaves them) to skip
// the filling.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "core/task_runtime.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/table_query.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"
#include "process_memory.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::die;
using bench::env_number;
using bench::load_text;

QueryOptions event_page(std::uint64_t limit, bool by_message) {
    using enum SortDirection;
    std::vector<ColumnSpec> columns = {
        bench::query_column("rowid", "Rowid", std::nullopt),          bench::query_column("time_created", "Time Created", Desc),
        bench::query_column("provider_name", "Provider Name", Asc),   bench::query_column("log_name", "Log Name", Asc),
        bench::query_column("level_display_name", "Event Level", Asc), bench::query_column("event_id", "Event ID", Asc),
        bench::query_column("message", "Message", Asc),               bench::query_column("count(1)", "RowCount", Desc)};
    if (by_message) std::swap(columns[1], columns[6]);
    return {"EVENT_LOGS", std::move(columns), limit, 0};
}

QueryOptions value_list(const char* calc, std::uint64_t limit) {
    return {"EVENT_LOGS",
            {bench::query_column(calc, "Value", SortDirection::Asc), bench::query_column("count(1)", "RowCount", SortDirection::Desc)},
            limit,
            0};
}

std::vector<QueryOptions> page_queries() {
    return {event_page(25, false),
            event_page(1000, false),
            event_page(100, true),
            value_list("provider_name", 25),
            value_list("level_display_name", 25),
            value_list("event_id", 500),
            value_list("message", 200),
            value_list("substr(time_created, 1, 10)", 100)};
}

struct RoundResult {
    int failed = 0;
    std::string first_error;
    std::size_t answer_bytes = 0;
};

// Sends `count` queries at once, as the command does, and waits for all.
RoundResult flood(const std::vector<QueryOptions>& queries, int count) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        int left = 0;
        RoundResult result;
    };
    auto shared = std::make_shared<Shared>();
    shared->left = count;
    for (int i = 0; i < count; ++i) {
        TaskRuntime::shared().spawn_blocking(
            [options = queries[static_cast<std::size_t>(i) % queries.size()]]()
                -> std::expected<std::string, std::string> {
                auto rows = run_table_query_blocking(options);
                if (!rows) return std::unexpected(rows.error());
                return nlohmann::json(std::move(*rows)).dump();
            },
            [shared](std::expected<std::expected<std::string, std::string>, std::string> outcome) {
                std::lock_guard lock(shared->mutex);
                if (!outcome || !*outcome) {
                    if (shared->result.failed++ == 0) shared->result.first_error = !outcome ? outcome.error() : outcome->error();
                } else {
                    shared->result.answer_bytes += (*outcome)->size();
                }
                if (--shared->left == 0) shared->done.notify_all();
            });
    }
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->left == 0; });
    return shared->result;
}

void print_memory(const char* when, const bench::AnonymousPeakSampler& sampler) {
    const bench::ProcessMemory memory = bench::process_memory();
    std::printf("%-28s resident %7.1f MiB, anonymous %7.1f MiB; peaks so far: resident %7.1f MiB, anonymous "
                "%7.1f MiB; load %s\n",
                when, memory.resident_mib, memory.anonymous_mib, memory.resident_peak_mib, sampler.peak_mib(),
                load_text().c_str());
    std::fflush(stdout);
}

int run() {
    const auto storage = bench::event_storage(env_number("KESTRUNE_BENCH_ROWS", 1'000'000));
    const int count = static_cast<int>(env_number("KESTRUNE_BENCH_FLOOD", 200));
    const int rounds = static_cast<int>(env_number("KESTRUNE_BENCH_ROUNDS", 4));
    const long idle_seconds = env_number("KESTRUNE_BENCH_IDLE_SECONDS", 60);
    const std::vector<QueryOptions> queries = page_queries();

    bench::AnonymousPeakSampler sampler;
    std::printf("page_flood_bench: %d queries at once, %d rounds, on %u cores\n", count, rounds,
                std::thread::hardware_concurrency());
    print_memory("before the flood:", sampler);
    for (int round = 1; round <= rounds; ++round) {
        const auto started = steady_clock::now();
        const RoundResult result = flood(queries, count);
        char when[64];
        std::snprintf(when, sizeof when, "after round %d (%.1f s):", round,
                      duration<double>(steady_clock::now() - started).count());
        print_memory(when, sampler);
        std::printf("    %d of %d answered (%.1f MiB of answers), %d failed%s%s\n", count - result.failed, count,
                    static_cast<double>(result.answer_bytes) / (1 << 20), result.failed,
                    result.failed ? ", first: " : "", result.first_error.c_str());
    }
    wait_for_dynamic_index_creation();
    for (long waited = 5; waited <= idle_seconds; waited += 5) {
        std::this_thread::sleep_for(seconds(5));
        char when[64];
        std::snprintf(when, sizeof when, "idle %ld s:", waited);
        print_memory(when, sampler);
    }
    return 0;
}

}  // namespace
}  // namespace kestrune

int main() {
    // As the product starts.
    kestrune::platform::limit_heap_arenas();
    kestrune::platform::end_process(kestrune::run());
}
