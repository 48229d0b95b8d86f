// One event-log pass over 100,000 events (1 to 2 KB each, 30 % with personal
// data) into a real encrypted event_logs with the schema's indexes. Reports
// events per second for masking alone, conversion alone, reading the
// in-memory source alone, the write alone
// (the rows the pass writes, converted and masked as it does them, upserted
// in its order, nothing read or converted in the timing) and the whole pass,
// each into new, empty files,
// the pass's share of the write-alone rate, and the peak resident memory.
// Also the store's half of the look-up a pass makes for a channel with new
// records above a mark its log still spans: the keyed select of the mark's
// event (the other half, one query handing out one event of the log, is the
// system's).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_storage.hpp"
#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_log_pass.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/events_conv.hpp"
#include "collect/heartbeat/events_filter.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/transaction.hpp"
#include "fakes/fake_event_log.hpp"
#include "generated_event.hpp"

namespace kestrune {
namespace {

constexpr int kEvents = 100'000;
const char* const kChannels[] = {"System", "Application", "Security", "Microsoft-Windows-TaskScheduler/Operational"};

std::string make_event(std::mt19937& random, const std::string& channel, int record_id) {
    std::uniform_int_distribution<std::uint64_t> noise;
    std::uniform_int_distribution<std::size_t> padding(300, 1300);
    return bench::generated_event_xml(channel, record_id, noise(random), padding(random));
}

struct Fixture {
    bench::BenchStorage storage;
    std::vector<std::string> documents;
    std::vector<std::string> channel_of;
    testing::FakeEventLog log;
    double write_seconds = 0;  // per run of the write alone

    Fixture() {
        if (!init_database()) std::abort();
        std::mt19937 random(7);
        for (int i = 0; i < kEvents; ++i) {
            const std::string channel = kChannels[i % 4];
            documents.push_back(make_event(random, channel, i / 4 + 1));
            channel_of.push_back(channel);
            log.add_event(channel, i / 4 + 1, documents.back());
        }
    }

    // The pass's channel list, stored as the pass finds it.
    static SharedEventChannelList stored_channels() {
        EventChannelList list;
        for (const char* name : kChannels) list[name] = ChannelConfig{name, 0, true, true};
        if (!reconcile_channel_configs(list)) std::abort();
        return SharedEventChannelList(std::move(list));
    }

    // The rows the pass writes, in its order: channel by channel as its list
    // holds them, each in record order. Row order decides how much of the
    // indexes every transaction touches, so it must match for a fair rate.
    std::vector<EventLogRecord> records_in_pass_order() {
        std::vector<EventLogRecord> records;
        auto channels = stored_channels();
        for (const auto& [name, entry] : channels.lock()->list())
            for (std::size_t i = 0; i < documents.size(); ++i)
                if (channel_of[i] == name) records.push_back(*convert_event_xml(documents[i]));
        return records;
    }

    // New, empty files for the pass's two tables, as a first start has them:
    // rows deleted from a table leave free pages and a large write-ahead log
    // behind, which the next writer reuses or checkpoints on its own time.
    static void fresh_tables() {
        bench::drop_all_pools();
        for (const TableDescriptor& table : table_descriptors()) {
            if (table.name != kEventTable && table.name != "event_log_channels") continue;
            const std::string file = db_path(table.name).string();
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
            auto connection = (*get_pool(table.name))->get();
            if (!(*connection)->exec(create_table_statement(table.name, table.columns))) std::abort();
            for (std::string_view index : table.indexes)
                if (!(*connection)->exec(index)) std::abort();
        }
    }
};

// What the generated events and the in-memory source hold, for comparison
// with the peak.
double fixture_rss_mib = 0;

double current_rss_mib() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Fixture& fixture() {
    static Fixture instance;
    if (fixture_rss_mib == 0) fixture_rss_mib = current_rss_mib();
    return instance;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void set_rate(benchmark::State& state) {
    // A rate divides by the time of all iterations, and each iteration handles every event.
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(kEvents) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["fixture_rss_MiB"] = fixture_rss_mib;
}

void BM_MaskingAlone(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        for (const std::string& document : f.documents) benchmark::DoNotOptimize(mask_personal_data(document));
    set_rate(state);
}

void BM_ConversionAlone(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        for (const std::string& document : f.documents) benchmark::DoNotOptimize(convert_event_xml(document));
    set_rate(state);
}

void BM_ReadAlone(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        for (const char* name : kChannels) benchmark::DoNotOptimize(read_channel_events(f.log, ChannelConfig{name, 0, true, false}));
    set_rate(state);
}

void BM_WriteAlone(benchmark::State& state) {
    auto& f = fixture();
    const std::vector<EventLogRecord> records = f.records_in_pass_order();
    for (auto _ : state) {
        state.PauseTiming();
        Fixture::fresh_tables();
        std::vector<EventLogRecord> batch = records;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto connection = (*get_pool(kEventTable))->get();
        BulkWriteScope bulk_write(connection->get());
        for (std::size_t first = 0; first < batch.size(); first += EVENT_CHUNK_SIZE) {
            auto transaction = Transaction::begin(connection->get());
            for (std::size_t i = first; i < std::min(batch.size(), first + EVENT_CHUNK_SIZE); ++i)
                if (!upsert_event_row(connection->get(), std::move(batch[i]))) std::abort();
            if (!transaction->commit()) std::abort();
        }
        f.write_seconds += seconds_since(start) / static_cast<double>(state.max_iterations);
    }
    set_rate(state);
}

void BM_WholePass(benchmark::State& state) {
    auto& f = fixture();
    double pass_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture::fresh_tables();
        SharedEventChannelList shared = Fixture::stored_channels();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!run_heartbeat_pass(shared, f.log)) std::abort();
        pass_seconds += seconds_since(start) / static_cast<double>(state.max_iterations);
    }
    set_rate(state);
    // Needs the write alone to have run first in the same process.
    if (f.write_seconds > 0) state.counters["share_of_write_rate"] = f.write_seconds / pass_seconds;
}

// After the pass: each stored event looked up as a mark's record is.
void BM_MarkRecordStoreLookUp(benchmark::State& state) {
    auto& f = fixture();
    const std::vector<EventLogRecord> records = f.records_in_pass_order();
    auto connection = (*get_pool(kEventTable))->get();
    std::size_t next = 0;
    for (auto _ : state) {
        auto match = match_stored_event(connection->get(), records[next++ % records.size()]);
        if (!match || *match != StoredMatch::Same) std::abort();
    }
    state.counters["look_ups_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace
}  // namespace kestrune

BENCHMARK(kestrune::BM_MaskingAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(kestrune::BM_ConversionAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(kestrune::BM_ReadAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(kestrune::BM_WriteAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(kestrune::BM_WholePass)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(kestrune::BM_MarkRecordStoreLookUp)->Unit(benchmark::kMicrosecond)->Iterations(20000)->UseRealTime();
BENCHMARK_MAIN();
