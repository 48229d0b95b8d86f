// Writing event_logs rows through upsert_row, in transactions of 5,000 rows,
// into a real SQLCipher file with the schema's indexes: a statement prepared
// for every row against one reused from the connection's cache, and the
// reused one with the record of repeated events in the file, whose trigger
// looks every row's time up (here nearly every time repeats: the worst case).
//
// KESTRUNE_BENCH_ROWS sets the number of rows (default 100000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "bench_storage.hpp"
#include "database/indexes/repeated_events.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/transaction.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune::bench {
namespace {

constexpr std::int64_t kRowsPerTransaction = 5000;

// An unset variable, text that is not a number, zero and negative values all end in the default,
// since atoll gives 0 for text without leading digits.
std::int64_t total_rows() {
    const char* text = std::getenv("KESTRUNE_BENCH_ROWS");
    std::int64_t rows = text ? std::atoll(text) : 0;
    return rows > 0 ? rows : 100000;
}

// Builds the row from n alone, so runs write the same data and each n has its own event_logs_id.
// The time comes from n too: 3725 gives minute 62 % 60 = 2 and second 5, so 12:02:05. Times repeat
// after 3,600 rows, which puts about 28 of 100,000 rows on each.
std::vector<ColumnValue> event_row(std::int64_t n) {
    static const char* kLevels[] = {"Information", "Warning", "Error", "Critical"};
    static const char* kLogs[] = {"System", "Application", "Security", "Setup"};
    return {
        {"event_logs_id", fmt::format("System-{}", n)},
        {"record_id", std::to_string(n)},
        {"log_name", std::string(kLogs[n % 4])},
        {"level_display_name", std::string(kLevels[n % 4])},
        {"provider_name", fmt::format("Provider-{}", n % 37)},
        {"time_created", fmt::format("2024-05-01T12:{:02}:{:02}.1234567Z", (n / 60) % 60, n % 60)},
        {"container_log", std::string(kLogs[n % 4])},
        {"event_id", std::to_string(7000 + n % 50)},
        {"message", fmt::format("The service entered the running state. Instance {} of a rather ordinary message "
                                "that is about as long as the ones a real machine writes.",
                                n)},
    };
}

// The first argument picks the statement reuse, the second whether the record of repeated events
// exists. Storage, schema and pool are set up before the timed loop, so the rate covers only the
// writes.
void BM_UpsertEventLogs(benchmark::State& state) {
    auto reuse = state.range(0) ? StatementReuse::Cached : StatementReuse::Fresh;
    const bool record = state.range(1) != 0;
    BenchStorage storage;
    if (auto ready = init_database(); !ready) {
        state.SkipWithError(ready.error().message.c_str());
        return;
    }
    auto pool = get_pool("event_logs");
    if (!pool) {
        state.SkipWithError(pool.error().message.c_str());
        return;
    }
    // Made before the first row, so its trigger sees every write; the connection's scope ends
    // before the loop asks for its own.
    if (record) {
        auto connection = (*pool)->get();
        if (!connection || !create_repeated_events(connection->get(), "event_logs")) {
            state.SkipWithError("the record of repeated events could not be made");
            return;
        }
    }
    const std::int64_t rows = total_rows();
    const std::vector<std::string> keys = {"event_logs_id"};
    // Kept outside the loop so that row numbers run on and no key is written twice by this
    // benchmark.
    std::int64_t next = 0;
    for (auto _ : state) {
        // One connection serves all the transactions, because a reused statement lives in that
        // connection's cache.
        auto connection = (*pool)->get().value();
        // The inner loop advances done, so the last transaction may be smaller: 12,000 rows go in
        // as 5,000, 5,000 and 2,000.
        for (std::int64_t done = 0; done < rows;) {
            auto transaction = Transaction::begin(*connection).value();
            for (std::int64_t i = 0; i < kRowsPerTransaction && done < rows; ++i, ++done) {
                // Building the row is timed as well, at the same cost in every variant.
                if (!upsert_row(*connection, "event_logs", keys, event_row(next++), reuse)) {
                    state.SkipWithError("upsert failed");
                    return;
                }
            }
            if (!transaction.commit()) state.SkipWithError("commit failed");
        }
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// Neighbouring argument pairs differ in one thing: the first two show what reuse saves, the last
// two what the record costs. One iteration already writes the whole row set.
BENCHMARK(BM_UpsertEventLogs)
    ->ArgNames({"reused", "record"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace kestrune::bench
