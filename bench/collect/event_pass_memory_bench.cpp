// The event-log pass over 100,000 and 1,000,000 generated events (about 1 KB
// of XML each, 30 % with personal data, in three channels) into a real
// encrypted event_logs. Events are made when they are rendered, so nothing
// but the pass itself holds them. Reports for each size:
// - the pass's rate, the write alone's rate (the same rows upserted in the
//   pass's order, made and converted outside the timing) and their ratio;
// - the peak anonymous memory of the pass above the anonymous memory before
//   it (sampled every 2 ms: the kernel keeps a peak of the resident set
//   only), which must not grow with the event count, and beside it the peak
//   resident set (reset before the pass) above the resident set before it,
//   which also counts the file pages the pass reads;
// - the anonymous memory after the pass, against the memory before it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_storage.hpp"
#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_log_pass.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/events_conv.hpp"
#include "core/utf16.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/transaction.hpp"
#include "generated_event.hpp"
#include "platform/host/event_query.hpp"
#include "platform/memory.hpp"

namespace kestrune {
namespace {

const char* const kChannels[] = {"System", "Application", "Security"};

// A cheap, fixed mix of the record id.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

std::string make_event(std::string_view channel, std::int64_t record_id) {
    const std::uint64_t h = mix(static_cast<std::uint64_t>(record_id) * 31 + channel.size());
    return bench::generated_event_xml(channel, record_id, h, 200 + h % 400);
}

class GeneratedEvent final : public platform::EventHandle {
public:
    GeneratedEvent(std::string_view channel, std::int64_t record_id)
        : text_(utf8_to_utf16(make_event(channel, record_id))) {
        text_.push_back(u'\0');
    }
    platform::OsStatus render(std::uint32_t, std::uint32_t buffer_bytes, char16_t* buffer,
                              std::uint32_t& used_bytes) override {
        const std::size_t needed = text_.size() * sizeof(char16_t);
        used_bytes = static_cast<std::uint32_t>(needed);
        if (buffer == nullptr || buffer_bytes < needed)
            return std::unexpected(platform::OsError{0x8007007A, u"The data area is too small."});
        std::memcpy(buffer, text_.data(), needed);
        return {};
    }

private:
    std::u16string text_;
};

class GeneratedQuery final : public platform::QueryHandle {
public:
    GeneratedQuery(std::string channel, std::int64_t next, std::int64_t last)
        : channel_(std::move(channel)), next_(next), last_(last) {}
    platform::OsResult<std::vector<std::unique_ptr<platform::EventHandle>>> next(std::uint32_t count, std::uint32_t,
                                                                                 std::uint32_t) override {
        if (next_ > last_) return std::unexpected(platform::OsError{platform::kErrorNoMoreItems, u"No more data."});
        std::vector<std::unique_ptr<platform::EventHandle>> events;
        while (next_ <= last_ && events.size() < count) events.push_back(std::make_unique<GeneratedEvent>(channel_, next_++));
        return events;
    }

private:
    std::string channel_;
    std::int64_t next_, last_;
};

// Each channel holds the records 1 to `per_channel`.
class GeneratedEventLog final : public platform::EventLogApi {
public:
    explicit GeneratedEventLog(std::int64_t per_channel) : per_channel_(per_channel) {}
    platform::OsResult<std::unique_ptr<platform::ChannelEnumHandle>> open_channel_enum() override {
        return std::unexpected(platform::OsError{0x80004001, u"Not implemented."});
    }
    platform::OsResult<std::unique_ptr<platform::QueryHandle>> query(std::u16string_view path,
                                                                     std::u16string_view xpath,
                                                                     std::uint32_t) override {
        const auto floor = platform::host::record_floor(xpath);
        if (!floor) return std::unexpected(platform::OsError{platform::kErrorEvtInvalidQuery, u"Invalid query."});
        return std::make_unique<GeneratedQuery>(utf16_to_utf8_lossy(path), *floor + 1, per_channel_);
    }
    platform::OsResult<platform::LogInfo> log_info(std::u16string_view) override {
        return platform::LogInfo{1, static_cast<std::uint64_t>(per_channel_)};
    }

private:
    std::int64_t per_channel_;
};

// A field of /proc/self/status in MiB.
double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

// The highest anonymous memory while it runs, sampled every 2 ms.
class AnonymousPeak {
public:
    AnonymousPeak() : sampler_([this] {
        while (!stopped_) {
            peak_ = std::max(peak_.load(), status_mib("RssAnon:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    AnonymousPeak(const AnonymousPeak&) = delete;
    AnonymousPeak& operator=(const AnonymousPeak&) = delete;
    ~AnonymousPeak() { stop(); }
    double stop() {
        stopped_ = true;
        if (sampler_.joinable()) sampler_.join();
        return std::max(peak_.load(), status_mib("RssAnon:"));
    }

private:
    std::atomic<bool> stopped_{false};
    std::atomic<double> peak_{0};
    std::thread sampler_;
};

// Resets the peak resident set to the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// A fresh store with the channel list as a first start stores it.
struct FreshStore {
    bench::BenchStorage storage;
    std::optional<SharedEventChannelList> channels;
    FreshStore() {
        if (auto ready = init_database(); !ready) die(ready.error().text());
        EventChannelList list;
        for (const char* name : kChannels) list[name] = ChannelConfig{name, 0, true, true};
        if (auto stored = reconcile_channel_configs(list); !stored) die(stored.error().text());
        channels.emplace(std::move(list));
    }
    std::vector<std::string> pass_order() {
        std::vector<std::string> names;
        for (const auto& [name, entry] : channels->lock()->list()) names.push_back(name);
        return names;
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes the pass's rows window by window; only the writing is timed.
double write_alone_seconds(FreshStore& store, std::int64_t per_channel) {
    auto pool = get_pool(kEventTable);
    if (!pool) die(pool.error().text());
    auto connection = (*pool)->get();
    if (!connection) die(connection.error().text());
    BulkWriteScope bulk_write(connection->get());
    double seconds = 0;
    std::vector<EventLogRecord> window;
    const auto write = [&] {
        const auto start = std::chrono::steady_clock::now();
        auto transaction = Transaction::begin(connection->get());
        for (EventLogRecord& record : window)
            if (!upsert_event_row(connection->get(), std::move(record))) die("write alone failed");
        if (!transaction->commit()) die("commit failed");
        seconds += seconds_since(start);
        window.clear();
    };
    for (const std::string& channel : store.pass_order())
        for (std::int64_t id = 1; id <= per_channel; ++id) {
            window.push_back(*convert_event_xml(make_event(channel, id)));
            if (window.size() == EVENT_CHUNK_SIZE) write();
        }
    if (!window.empty()) write();
    return seconds;
}

void BM_PassMemoryAndRate(benchmark::State& state) {
    const std::int64_t events = state.range(0);
    const std::int64_t per_channel = events / 3;
    GeneratedEventLog log(per_channel);
    double pass_seconds = 0, write_seconds = 0, peak_above = 0, anon_peak_above = 0, anon_before = 0, anon_after = 0;
    for (auto _ : state) {
        {
            FreshStore store;
            platform::release_free_memory();
            const double resident_before = status_mib("VmRSS:");
            anon_before = status_mib("RssAnon:");
            reset_peak();
            std::fflush(stdout);
            AnonymousPeak anon_peak;
            const auto start = std::chrono::steady_clock::now();
            if (auto passed = run_heartbeat_pass(*store.channels, log); !passed) die(passed.error().text());
            pass_seconds = seconds_since(start);
            anon_peak_above = anon_peak.stop() - anon_before;
            peak_above = status_mib("VmHWM:") - resident_before;
            anon_after = status_mib("RssAnon:");
        }
        FreshStore store;
        write_seconds = write_alone_seconds(store, per_channel);
    }
    const double rows = static_cast<double>(per_channel * 3);
    state.counters["pass_events_per_s"] = rows / pass_seconds;
    state.counters["write_alone_events_per_s"] = rows / write_seconds;
    state.counters["share_of_write_rate"] = write_seconds / pass_seconds;
    state.counters["peak_anon_above_before_MiB"] = anon_peak_above;
    state.counters["peak_resident_above_before_MiB"] = peak_above;
    state.counters["anon_before_MiB"] = anon_before;
    state.counters["anon_after_pass_MiB"] = anon_after;
}

}  // namespace
}  // namespace kestrune

BENCHMARK(kestrune::BM_PassMemoryAndRate)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_MAIN();
