// Opening a table's pool: every connection reads the key and pays SQLCipher's
// key derivation, so the time per derivation is what to compare.
#include <benchmark/benchmark.h>

#include "bench_storage.hpp"
#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"

namespace kestrune::bench {
namespace {

// One keyed connection: one key derivation.
void BM_OpenKeyedConnection(benchmark::State& state) {
    BenchStorage storage;
    auto path = db_path("event_logs");
    (void)create_db_folder(path);
    for (auto _ : state) {
        auto connection = open_keyed_connection(path);
        if (!connection) state.SkipWithError(connection.error().message.c_str());
        benchmark::DoNotOptimize(connection);
    }
    state.counters["s_per_derivation"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A pool of 10 (event_logs) or 5 (any other table), built on the pool's
// three worker threads.
void BM_OpenPool(benchmark::State& state, const char* table) {
    BenchStorage storage;
    std::uint32_t size = pool_size_for(table);
    for (auto _ : state) {
        auto pool = get_pool(table);
        if (!pool) state.SkipWithError(pool.error().message.c_str());
        state.PauseTiming();
        pool = fail("released");
        drop_all_pools();
        state.ResumeTiming();
    }
    state.counters["connections"] = size;
    state.counters["s_per_derivation"] = benchmark::Counter(static_cast<double>(state.iterations() * size),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OpenKeyedConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_OpenPool, event_logs_10, "event_logs")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenPool, task_info_5, "task_info")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kestrune::bench
