// An event-log pass while the pages flood the back end:
//   pass_under_page_load_bench
// Over an event table of KESTRUNE_BENCH_ROWS (1,000,000) generated events
// (or the storage folder KESTRUNE_BENCH_STORE, as bench/web/fill_event_storage
// leaves it), KESTRUNE_BENCH_FLOOD (200) get_table_data calls stay in flight
// through the application's dispatcher, among them value lists of columns
// that no index serves yet, so dynamic indexes are built over the whole table
// meanwhile. The alert window's get_alert_data is called every 100 ms. Then
// an index over two columns of the whole table is asked for, as a page query
// asks after its rows, and half a second later one pass writes
// KESTRUNE_BENCH_EVENTS (100,000) new events. Prints whether
// the pass succeeded (or its error with causes) and its time, the alert
// answers' latency (median, 99th percentile, largest; from the call to the
// answer) during the pass, the page queries answered and failed, and the load.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "app/invocation.hpp"
#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_log_pass.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "fakes/fake_event_log.hpp"
#include "generated_event.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::die;
using bench::env_number;
using bench::load_text;
using nlohmann::json;

// Sends one command as the shell would and calls `done` with its answer.
void send(const std::string& command, json arguments, std::function<void(bool ok, std::string text)> done) {
    Invocation invocation;
    invocation.command = command;
    invocation.arguments = std::move(arguments);
    invocation.respond = Responder(std::move(done));
    if (!invoke_handler(invocation)) die("no command " + command);
}

json column(const std::string& calc, const std::string& alias, const char* sort) {
    json spec = {{"key", calc}, {"ordinal", 0}, {"calcColumn", calc}, {"selectAlias", alias},
                 {"castType", "TEXT"}, {"remWidth", 5}, {"showColumn", true}};
    if (sort) spec["orderBy"] = sort;
    return spec;
}

// The pages' queries: the grid's first page, value lists of columns with and
// without an index, and a chart's day buckets.
std::vector<json> page_queries() {
    const auto options = [](std::vector<json> columns, int limit) {
        return json{{"options", {{"table", "EVENT_LOGS"}, {"columns", columns}, {"limit", limit}, {"offset", 0}}}};
    };
    const auto value_list = [&](const std::string& calc) {
        return options({column(calc, "Value", "ASC"), column("count(1)", "RowCount", "DESC")}, 25);
    };
    return {options({column("rowid", "Rowid", nullptr), column("time_created", "Time Created", "DESC"),
                     column("provider_name", "Provider Name", "ASC"), column("count(1)", "RowCount", "DESC")},
                    25),
            value_list("provider_name"), value_list("container_log"), value_list("record_id"),
            value_list("level_display_name"), value_list("substr(time_created, 1, 10)")};
}

// Keeps `count` page queries in flight until stopped.
class PageFlood {
public:
    explicit PageFlood(int count) : queries_(page_queries()) {
        for (int i = 0; i < count; ++i) send_next(static_cast<std::size_t>(i));
    }
    ~PageFlood() {
        stop_ = true;
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return in_flight_ == 0; });
    }
    int answered() const { return answered_; }
    int failed() const { return failed_; }
    std::string first_error() {
        std::lock_guard lock(mutex_);
        return first_error_;
    }

private:
    void send_next(std::size_t i) {
        {
            std::lock_guard lock(mutex_);
            ++in_flight_;
        }
        send("get_table_data", queries_[i % queries_.size()], [this, i](bool ok, std::string text) {
            (ok ? answered_ : failed_)++;
            if (!ok) {
                std::lock_guard lock(mutex_);
                if (first_error_.empty()) first_error_ = text;
            }
            if (!stop_) send_next(i + 1);
            std::lock_guard lock(mutex_);
            if (--in_flight_ == 0) idle_.notify_all();
        });
    }

    const std::vector<json> queries_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> answered_ = 0, failed_ = 0;
    std::mutex mutex_;
    std::condition_variable idle_;
    int in_flight_ = 0;
    std::string first_error_;
};

// Calls get_alert_data every 100 ms and keeps each answer's latency.
class AlertPoller {
public:
    AlertPoller() : thread_([this] { poll(); }) {}
    ~AlertPoller() {
        stop_ = true;
        thread_.join();
    }
    std::vector<double> latencies_ms() {
        std::lock_guard lock(mutex_);
        return latencies_;
    }

private:
    void poll() {
        while (!stop_) {
            auto answered = std::make_shared<std::promise<void>>();
            auto future = answered->get_future();
            const auto sent = steady_clock::now();
            send("get_alert_data", json::object(), [answered](bool, std::string) { answered->set_value(); });
            future.wait();
            {
                std::lock_guard lock(mutex_);
                latencies_.push_back(duration<double, std::milli>(steady_clock::now() - sent).count());
            }
            std::this_thread::sleep_until(sent + milliseconds(100));
        }
    }

    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<double> latencies_;
    std::thread thread_;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

std::string error_chain(const Error& error) {
    std::string text = error.text();
    for (auto cause = error.cause; cause; cause = cause->cause) text += ": " + cause->text();
    return text;
}

int run() {
    const auto storage = bench::event_storage(env_number("KESTRUNE_BENCH_ROWS", 1'000'000));
    const int flood = static_cast<int>(env_number("KESTRUNE_BENCH_FLOOD", 200));
    const long events = env_number("KESTRUNE_BENCH_EVENTS", 100'000);

    // New events in four channels, above anything stored.
    const char* const channels[] = {"System", "Application", "Security", "Setup"};
    testing::FakeEventLog log;
    EventChannelList list;
    std::mt19937 random(11);
    for (const char* name : channels) list[name] = ChannelConfig{name, 0, true, true};
    if (!reconcile_channel_configs(list)) die("the channel list cannot be stored");
    for (long i = 0; i < events; ++i) {
        const std::string channel = channels[i % 4];
        log.add_event(channel, 10'000'000 + i / 4,
                      bench::generated_event_xml(channel, 10'000'000 + i / 4, random(), 300 + random() % 1000));
    }
    SharedEventChannelList shared(std::move(list));

    std::printf("pass_under_page_load_bench: %ld new events, %d page queries in flight, on %u cores; load %s\n",
                events, flood, std::thread::hardware_concurrency(), load_text().c_str());
    std::fflush(stdout);
    Status pass;
    double pass_seconds = 0;
    std::vector<double> alerts;
    int answered = 0, failed = 0;
    std::string first_error;
    {
        PageFlood pages(flood);
        std::this_thread::sleep_for(seconds(5));  // the flood and its index builds under way
        AlertPoller poller;
        // What a page query asks for after its rows: an index no query made yet,
        // over the whole table, built while the pass writes.
        spawn_dynamic_index_creation("event_logs", IndexRequest{{}, {"container_log", "record_id"}});
        std::this_thread::sleep_for(milliseconds(500));
        const auto started = steady_clock::now();
        pass = run_heartbeat_pass(shared, log);
        pass_seconds = duration<double>(steady_clock::now() - started).count();
        alerts = poller.latencies_ms();
        answered = pages.answered();
        failed = pages.failed();
        first_error = pages.first_error();
    }
    wait_for_dynamic_index_creation();
    std::printf("pass: %s in %.1f s\n", pass ? "succeeded" : ("FAILED: " + error_chain(pass.error())).c_str(),
                pass_seconds);
    std::printf("alert answers during the pass: %zu, latency median %.1f ms, 99th percentile %.1f ms, largest %.1f ms\n",
                alerts.size(), percentile(alerts, 0.5), percentile(alerts, 0.99), percentile(alerts, 1.0));
    std::printf("page queries: %d answered, %d failed%s%s; load %s\n", answered, failed,
                failed ? ", first: " : "", first_error.c_str(), load_text().c_str());
    return pass ? 0 : 2;
}

}  // namespace
}  // namespace kestrune

int main() {
    kestrune::platform::configure_heap();  // as the product starts
    kestrune::platform::end_process(kestrune::run());
}
