// A flood of page queries and the memory it leaves behind:
//   page_flood_bench
// KESTRUNE_BENCH_FLOOD (200) get_table_data calls at once, through the
// application's dispatcher as the shell hands them over (each query on the
// runtime's pool for blocking work, its rows answered as JSON text), in
// KESTRUNE_BENCH_ROUNDS (4) rounds, over an event table of KESTRUNE_BENCH_ROWS
// (1,000,000) generated events; then KESTRUNE_BENCH_IDLE_SECONDS (60) idle.
// The queries are the pages' own: the data grid's first page and a long
// page, value lists with counts, a chart's day buckets, and the grid sorted
// by the message text (no index serves it). Prints, after each round and
// every 5 s of the idle time, this process's resident memory (VmRSS) and its
// anonymous part (RssAnon), the resident peak (VmHWM) and the anonymous peak
// (sampled every 20 ms), with the load; and for each round the answers, the
// failures by their text and the longest time from a call to its answer.
// KESTRUNE_BENCH_STORE names a storage folder filled before (AppData and
// credentials inside, as bench/web/fill_event_storage leaves them) to skip
// the filling.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"
#include "process_memory.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::env_number;
using bench::load_text;
using nlohmann::json;

// A column as the pages send it.
json column(const char* calc, const char* alias, const char* order) {
    json spec = {{"key", calc}, {"ordinal", 0}, {"calcColumn", calc}, {"selectAlias", alias}};
    if (order) spec["orderBy"] = order;
    return spec;
}

json event_page(std::uint64_t limit, bool by_message) {
    json columns = json::array({column("rowid", "Rowid", nullptr), column("time_created", "Time Created", "DESC"),
                                column("provider_name", "Provider Name", "ASC"), column("log_name", "Log Name", "ASC"),
                                column("level_display_name", "Event Level", "ASC"),
                                column("event_id", "Event ID", "ASC"), column("message", "Message", "ASC"),
                                column("count(1)", "RowCount", "DESC")});
    if (by_message) std::swap(columns[1], columns[6]);
    return {{"table", "EVENT_LOGS"}, {"columns", std::move(columns)}, {"limit", limit}, {"offset", 0}};
}

json value_list(const char* calc, std::uint64_t limit) {
    return {{"table", "EVENT_LOGS"},
            {"columns", json::array({column(calc, "Value", "ASC"), column("count(1)", "RowCount", "DESC")})},
            {"limit", limit},
            {"offset", 0}};
}

std::vector<json> page_queries() {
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
    std::map<std::string, int> errors;  // how many calls failed with each text
    std::size_t answer_bytes = 0;
    duration<double> longest_wait{};  // from a call to its answer
};

// Sends `count` calls at once, as the shell hands them to the dispatcher, and
// waits for every answer.
RoundResult flood(const std::vector<json>& queries, int count) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        int left = 0;
        RoundResult result;
    };
    auto shared = std::make_shared<Shared>();
    shared->left = count;
    for (int i = 0; i < count; ++i) {
        const auto asked = steady_clock::now();
        Invocation invocation{"get_table_data", json{{"options", queries[static_cast<std::size_t>(i) % queries.size()]}},
                              nullptr, nullptr, Responder([shared, asked](bool ok, std::string text) {
                                  std::lock_guard lock(shared->mutex);
                                  RoundResult& result = shared->result;
                                  result.longest_wait = std::max<duration<double>>(result.longest_wait,
                                                                                   steady_clock::now() - asked);
                                  if (!ok) {
                                      ++result.failed;
                                      ++result.errors[text];
                                  } else {
                                      result.answer_bytes += text.size();
                                  }
                                  if (--shared->left == 0) shared->done.notify_all();
                              })};
        if (!invoke_handler(invocation)) bench::die("get_table_data is not a command");
    }
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->left == 0; });
    return shared->result;
}

int run() {
    const auto storage = bench::event_storage(env_number("KESTRUNE_BENCH_ROWS", 1'000'000));
    const int count = static_cast<int>(env_number("KESTRUNE_BENCH_FLOOD", 200));
    const int rounds = static_cast<int>(env_number("KESTRUNE_BENCH_ROUNDS", 4));
    const long idle_seconds = env_number("KESTRUNE_BENCH_IDLE_SECONDS", 60);
    const std::vector<json> queries = page_queries();

    bench::AnonymousPeakSampler sampler;
    std::printf("page_flood_bench: %d queries at once, %d rounds, on %u cores\n", count, rounds,
                std::thread::hardware_concurrency());
    bench::print_memory("before the flood:", sampler);
    for (int round = 1; round <= rounds; ++round) {
        const auto started = steady_clock::now();
        const RoundResult result = flood(queries, count);
        char when[64];
        std::snprintf(when, sizeof when, "after round %d (%.1f s):", round,
                      duration<double>(steady_clock::now() - started).count());
        bench::print_memory(when, sampler);
        std::printf("    %d of %d answered (%.1f MiB of answers), %d failed; longest wait for an answer %.1f s\n",
                    count - result.failed, count, static_cast<double>(result.answer_bytes) / (1 << 20), result.failed,
                    result.longest_wait.count());
        for (const auto& [text, times] : result.errors) std::printf("      %d: %s\n", times, text.c_str());
    }
    wait_for_dynamic_index_creation();
    bench::print_memory_while_idle(idle_seconds, sampler);
    return 0;
}

}  // namespace
}  // namespace kestrune

int main() {
    // As the product starts.
    kestrune::platform::configure_heap();
    kestrune::platform::end_process(kestrune::run());
}
