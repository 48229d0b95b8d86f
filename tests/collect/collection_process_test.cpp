// The collection of a real process (the collect probe: the product's storage
// and collection start-up without windows) over generated snapshots, read
// back from its database files by this process.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/time_text.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/storage_sandbox.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/credential_backend.hpp"
#include "shell/child_process.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::ChildProcess;

// An event as the system renders it, about 1 KB.
std::string rendered_event(const std::string& channel, std::int64_t record_id, int level, const std::string& time) {
    return fmt::format(
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='Service Control Manager' Guid='{{555908d1-a6d7-4695-8e1e-26931d2012f4}}' "
        "EventSourceName='Service Control Manager'/><EventID Qualifiers='16384'>{}</EventID><Version>0</Version>"
        "<Level>{}</Level><Task>0</Task><Opcode>0</Opcode><Keywords>0x8080000000000000</Keywords>"
        "<TimeCreated SystemTime='{}'/><EventRecordID>{}</EventRecordID><Correlation/>"
        "<Execution ProcessID='812' ThreadID='6120'/><Channel>{}</Channel><Computer>WS-0142.corp.example</Computer>"
        "<Security/></System><EventData><Data Name='param1'>Background worker {}</Data>"
        "<Data Name='param2'>{}</Data></EventData></Event>",
        7000 + record_id % 50, level, time, record_id, channel, record_id % 97, std::string(560, 'd'));
}

// The product's start-up in a process of its own, with its data in a
// folder of this test, which reads the same files.
class CollectionProcessTest : public ::testing::Test {
protected:
    CollectionProcessTest()
        : app_data_("LOCALAPPDATA", (dir_.path() / "AppData").string()),
          credential_dir_("KESTRUNE_CREDENTIAL_DIR", (dir_.path() / "credentials").string()) {
        kestrune::testing::clear_pool_registry();
        platform::set_credential_backend(nullptr);  // the host store, pointed into the folder
    }
    ~CollectionProcessTest() override { kestrune::testing::clear_pool_registry(); }

    const fs::path& machine() const { return machine_; }

    // Writes the records first..last of a channel into the snapshot, each
    // file whole before its name appears, as a running program may read it.
    void write_events(const std::string& channel, std::int64_t first, std::int64_t last, int level = 4,
                      const std::string& time = "2026-12-01T08:00:00.1234567Z") {
        const fs::path folder = machine_ / "events" / channel;
        fs::create_directories(folder);
        for (std::int64_t id = first; id <= last; ++id) {
            std::ofstream(folder / "writing") << rendered_event(channel, id, level, time);
            fs::rename(folder / "writing", folder / fmt::format("{}.xml", id));
        }
    }

    // A large snapshot, each channel holding the records 1 to its newest. It
    // is made once and kept beside the test: removing a few hundred
    // thousand files takes minutes on a busy disk.
    void use_generated_machine(const std::string& name, const std::map<std::string, std::int64_t>& newest) {
        machine_ = fs::path(KESTRUNE_TEST_OUTPUT_DIR) / name;
        if (fs::exists(machine_ / "complete")) return;
        fs::remove_all(machine_);
        for (const auto& [channel, last] : newest) write_events(channel, 1, last);
        std::ofstream(machine_ / "complete") << "";
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), KESTRUNE_COLLECT_PROBE);
        auto probe = std::make_unique<ChildProcess>(
            arguments, std::vector<std::string>{"KESTRUNE_PLATFORM_FIXTURE=" + machine().string(),
                                                "LOCALAPPDATA=" + (dir_.path() / "AppData").string(),
                                                "KESTRUNE_CREDENTIAL_DIR=" + (dir_.path() / "credentials").string()});
        EXPECT_TRUE(probe->started());
        EXPECT_TRUE(await_line(*probe, "ready", 60s));
        return probe;
    }

    // Reads the probe's lines until one starts with `prefix`; answers that line.
    static std::optional<std::string> await_line(ChildProcess& probe, const std::string& prefix,
                                                 std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = probe.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!line) return std::nullopt;
            if (line->starts_with(prefix)) return line;
        }
        return std::nullopt;
    }

    static std::int64_t scalar(std::string_view table, const std::string& sql) {
        auto pool = get_pool(table);
        if (!pool) return -1;
        auto connection = (*pool)->get();
        if (!connection) return -1;
        auto statement = connection->get().prepare(sql);
        if (!statement || !statement->step().value_or(false)) return -1;
        return statement->column_int64(0);
    }

    static std::int64_t stored_events() { return scalar("event_logs", "SELECT count(*) FROM event_logs"); }
    static std::int64_t distinct_events() {
        return scalar("event_logs", "SELECT count(*) FROM (SELECT DISTINCT log_name, record_id FROM event_logs)");
    }

    // The stored marks by channel.
    static std::map<std::string, std::int64_t> marks() {
        std::map<std::string, std::int64_t> out;
        auto pool = get_pool("event_log_channels");
        if (!pool) return out;
        auto connection = (*pool)->get();
        if (!connection) return out;
        auto statement = connection->get().prepare("SELECT channel_name, hwm_record FROM event_log_channels");
        while (statement && statement->step().value_or(false))
            out[statement->column_text(0)] = statement->column_int64(1);
        return out;
    }

    static bool eventually(const std::function<bool()>& condition, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(200ms);
        }
        return condition();
    }

    kestrune::testing::TempDir dir_;
    kestrune::testing::ScopedEnv app_data_;
    kestrune::testing::ScopedEnv credential_dir_;
    fs::path machine_ = dir_.path() / "machine";
};

// The anonymous memory of a process, sampled every 20 ms.
class AnonMemory {
public:
    explicit AnonMemory(pid_t pid) : path_(fmt::format("/proc/{}/status", pid)) {
        sampler_ = std::thread([this] {
            while (!done_) {
                const std::int64_t now = read();
                if (now > 0) {
                    current_ = now;
                    peak_ = std::max(peak_.load(), now);
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~AnonMemory() {
        done_ = true;
        sampler_.join();
    }
    double current_mib() const { return static_cast<double>(current_) / 1024.0; }
    double peak_mib() const { return static_cast<double>(peak_) / 1024.0; }

private:
    std::int64_t read() const {
        std::ifstream status(path_);
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("RssAnon:")) return std::stoll(line.substr(8));
        return 0;
    }

    std::string path_;
    std::atomic<bool> done_{false};
    std::atomic<std::int64_t> current_{0}, peak_{0};
    std::thread sampler_;
};

TEST_F(CollectionProcessTest, AFirstPassOver200000EventsStaysSmallAndGivesItsMemoryBack) {
    const std::map<std::string, std::int64_t> newest = {{"Application", 66667}, {"Security", 66667}, {"System", 66666}};
    use_generated_machine("machine-200000", newest);
    auto probe = start();
    AnonMemory memory(probe->pid());
    std::this_thread::sleep_for(200ms);  // a first sample
    const double before = memory.current_mib();
    ASSERT_TRUE(eventually([&] { return marks() == newest; }, 600s)) << "the pass did not finish";
    std::this_thread::sleep_for(30s);
    const double after = memory.current_mib();
    RecordProperty("anon_before_MiB", std::to_string(before));
    RecordProperty("anon_peak_MiB", std::to_string(memory.peak_mib()));
    RecordProperty("anon_30s_after_MiB", std::to_string(after));
    std::printf("anonymous memory: %.1f MiB before, %.1f MiB at the peak, %.1f MiB 30 s after the pass\n", before,
                memory.peak_mib(), after);
    EXPECT_LT(memory.peak_mib(), 120.0);
    EXPECT_LT(after, before + 30.0);
    EXPECT_EQ(stored_events(), 200000);
    EXPECT_EQ(distinct_events(), 200000);
}

// Killed between a window's commit and its marks (the second of three
// windows, or the last, where the pass's last row commit meets its mark
// update), the next start stores every event once.
TEST_F(CollectionProcessTest, KilledAfterAWindowCommitTheNextStartStoresEveryEventOnce) {
    const std::map<std::string, std::int64_t> newest = {{"Application", 4000}, {"Security", 4000}, {"System", 4000}};
    use_generated_machine("machine-12000", newest);
    for (const std::size_t window : {2u, 3u}) {
        SCOPED_TRACE(fmt::format("killed after window {}", window));
        kestrune::testing::clear_pool_registry();
        fs::remove_all(dir_.path() / "AppData");
        fs::remove_all(dir_.path() / "credentials");

        auto probe = start({fmt::format("--stop-after-window={}", window)});
        ASSERT_TRUE(await_line(*probe, fmt::format("stopped after window {}", window), 300s));
        // Stopped right there: the window's rows are committed, its marks are
        // not; each channel's records run from 1, so the marks add up to the
        // events they cover.
        EXPECT_EQ(stored_events(), std::min<std::int64_t>(12000, 5000 * window));
        std::int64_t covered = 0;
        for (const auto& [channel, mark] : marks()) covered += mark;
        EXPECT_EQ(covered, 5000 * static_cast<std::int64_t>(window - 1));
        ASSERT_EQ(::kill(probe->pid(), SIGKILL), 0);
        EXPECT_EQ(probe->wait(10s), 128 + SIGKILL);

        auto restarted = start();
        EXPECT_TRUE(eventually([&] { return marks() == newest; }, 300s));
        EXPECT_EQ(stored_events(), 12000);
        EXPECT_EQ(distinct_events(), 12000);
    }
}

// Killed after a window's commit, with the event log's write-ahead log then
// cut where its last sync left it (the worst a power loss may do to writes
// not yet on the disk): the marks stored must never cover rows that are gone.
TEST_F(CollectionProcessTest, AnEventLogTornAtItsLastSyncAfterAKillLosesNoEvent) {
    const std::map<std::string, std::int64_t> newest = {{"Application", 4000}, {"Security", 4000}, {"System", 4000}};
    // A folder of its own: the kill test above may be making its twin at the same moment.
    use_generated_machine("machine-12000-torn", newest);
    const fs::path synced = dir_.path() / "event-log-synced";
    auto probe = start({"--stop-after-window=3", "--record-syncs=" + synced.string()});
    ASSERT_TRUE(await_line(*probe, "stopped after window 3", 300s));
    std::int64_t covered = 0;
    for (const auto& [channel, mark] : marks()) covered += mark;
    EXPECT_EQ(covered, 10000);
    ASSERT_EQ(::kill(probe->pid(), SIGKILL), 0);
    EXPECT_EQ(probe->wait(10s), 128 + SIGKILL);

    // Nothing of this process may hold the event file open here: its last
    // connection to close would copy the whole log into the file.
    const fs::path folder = dir_.path() / "AppData" / "Programs" / "Kestrune";
    std::uintmax_t synced_size = 0;
    if (fs::exists(synced)) std::ifstream(synced) >> synced_size;
    fs::resize_file(folder / "event_logs.db-wal", synced_size);
    fs::remove(folder / "event_logs.db-shm");

    auto restarted = start();
    EXPECT_TRUE(eventually([&] { return marks() == newest; }, 300s));
    EXPECT_EQ(stored_events(), 12000);
    EXPECT_EQ(distinct_events(), 12000);
}

TEST_F(CollectionProcessTest, AChannelClearedWhileTheProgramRunsIsReadAgainAndKeepsItsOldRows) {
    fs::copy(KESTRUNE_SAMPLE_MACHINE, machine(), fs::copy_options::recursive);
    std::int64_t sample_events = 0;
    for (const auto& entry : fs::recursive_directory_iterator(machine() / "events"))
        sample_events += entry.path().extension() == ".xml" ? 1 : 0;
    auto probe = start();
    ASSERT_TRUE(eventually([&] { return marks()["System"] == 184289 && stored_events() == sample_events; }, 300s));

    // Cleared: its records removed, and new ones numbered from 1.
    for (const auto& entry : fs::directory_iterator(machine() / "events" / "System")) fs::remove(entry.path());
    write_events("System", 1, 5, 2, "2026-12-17T10:00:00.0000000Z");

    EXPECT_TRUE(await_line(*probe, "[events_read] System was cleared or created again: reading it from its oldest record", 120s));
    EXPECT_TRUE(eventually([&] { return marks()["System"] == 5; }, 120s));
    EXPECT_EQ(stored_events(), sample_events + 5);
    EXPECT_EQ(scalar("event_logs", "SELECT count(*) FROM event_logs WHERE log_name = 'System' AND "
                                   "time_created = '2026-12-17T10:00:00.0000000Z'"),
              5);
    EXPECT_EQ(scalar("event_logs", "SELECT count(*) FROM event_logs WHERE log_name = 'System' AND "
                                   "CAST(record_id AS INTEGER) BETWEEN 184200 AND 184289"),
              90);
}

// The time as the system writes it in an event, for now.
std::string event_time_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto whole = floor<seconds>(now);
    return date_time_text(whole) + fmt::format(".{:07}Z", duration_cast<nanoseconds>(now - whole).count() / 100);
}

TEST_F(CollectionProcessTest, EveryErrorEventDroppedAtARandomMomentReachesTheAlertList) {
    fs::copy(KESTRUNE_SAMPLE_MACHINE, machine(), fs::copy_options::recursive);
    auto probe = start();

    // 24 error events over two and a half pass intervals, each created as it appears.
    std::mt19937 random(2112);
    std::vector<int> moments;
    std::uniform_int_distribution<int> second(0, 75);
    for (int i = 0; i < 24; ++i) moments.push_back(second(random));
    std::sort(moments.begin(), moments.end());
    const std::int64_t first_record = 60001;  // above the sample's Application records
    std::set<std::string> dropped, seen;      // event ids: 7000 + record % 50

    const auto began = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (int tick = 0; tick < 200 && (next < moments.size() || seen != dropped); ++tick) {
        const auto elapsed = std::chrono::steady_clock::now() - began;
        for (; next < moments.size() && std::chrono::seconds(moments[next]) <= elapsed; ++next) {
            const std::int64_t record = first_record + static_cast<std::int64_t>(next);
            write_events("Application", record, record, 2, event_time_now());
            dropped.insert(std::to_string(7000 + record % 50));
        }
        probe->write_line("get_alert_data");
        auto answer = await_line(*probe, "answer ", 30s);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->starts_with("answer true ")) << *answer;
        for (const auto& row : nlohmann::json::parse(answer->substr(12)))
            if (row["log_name"] == "Application") seen.insert(row["event_id"].get<std::string>());
        std::this_thread::sleep_until(began + std::chrono::seconds(tick + 1));
    }
    EXPECT_EQ(dropped.size(), 24u);
    EXPECT_EQ(seen, dropped);
}

}  // namespace
}  // namespace kestrune
