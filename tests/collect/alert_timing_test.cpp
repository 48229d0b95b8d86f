// The alert window's list against the collection thread's schedule.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/collection_thread.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "core/time_text.hpp"
#include "database/alerts/alert_query.hpp"
#include "database/alerts/event_pass_starts.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/transaction.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using Clock = steady_clock;

// Error events created every second across more than two pass intervals,
// passes of different lengths and a long sweep, on the real schedule: the
// alert window, asking every second, lists each one for at least 15 s
// after the pass that stored it.
TEST(AlertWindowTiming, EveryStoredErrorEventIsListedForFifteenSecondsAfterItsPass) {
    kestrune::testing::StorageSandbox sandbox;
    ASSERT_TRUE(init_database());
    auto pool = get_pool(kEventTable);
    ASSERT_TRUE(pool);
    auto connection = (*pool)->get();
    ASSERT_TRUE(connection);

    // The collection thread's clock moves only when it sleeps or a job takes time.
    Clock::time_point now{};
    const auto elapsed = [&] { return static_cast<long>(duration_cast<seconds>(now.time_since_epoch()).count()); };
    const system_clock::time_point epoch = sys_days{2026y / 12 / 1} + 8h;
    const auto wall = [&] { return epoch + now.time_since_epoch(); };
    EventPassStarts starts;  // what the product's pass job records
    constexpr int kLastCreated = 100;  // event k is created at k.5 s
    int unread = 0;
    std::map<int, long> stored_at;                // event -> the second its pass committed
    std::map<int, std::set<long>> listed_at;      // event -> the seconds it was listed
    const auto ask = [&] {
        auto rows = read_recent_alerts(connection->get(), wall(), starts.before_last());
        ASSERT_TRUE(rows) << rows.error().text();
        EXPECT_LT(rows->size(), 100u);
        for (const AlertRow& row : *rows) listed_at[std::stoi(row.event_id)].insert(elapsed());
    };
    const auto take = [&](Clock::duration d) {
        for (auto left = d; left > 0s; left -= 1s) {
            now += std::min<Clock::duration>(1s, left);
            ask();
        }
    };
    const std::vector<seconds> pass_lengths = {4s, 13s, 0s, 9s, 21s, 2s};
    std::size_t passes = 0;
    CollectionJobs jobs{
        [] { return Status{}; },
        [&]() -> Status {
            starts.record(wall());
            // What exists when the pass reads; committed when it ends.
            const int read_up_to = std::min(elapsed() - 1, long{kLastCreated});
            std::vector<int> read;
            for (; unread <= read_up_to; ++unread) read.push_back(unread);
            take(pass_lengths[passes++ % pass_lengths.size()]);
            auto transaction = Transaction::begin(connection->get());
            for (int k : read) {
                const auto created = epoch + seconds(k);
                EventLogRecord record{"System", std::to_string(k), "Demo",
                                      date_time_text(floor<seconds>(created)) + ".5000000Z", "failed", 0, 2};
                record.event_id = static_cast<std::uint32_t>(k);
                if (!upsert_event_row(connection->get(), std::move(record))) return fail("write failed");
            }
            if (auto committed = transaction->commit(); !committed) return committed;
            for (int k : read) stored_at[k] = elapsed();
            ask();
            return {};
        },
        [&] {
            take(10s);
            return Status{};
        },
        [] { return Status{}; },
    };
    SchedulerClock clock{[&] { return now; }, take, [&] { return now < Clock::time_point{} + 200s; }};
    collection_scheduler_loop(jobs, clock);

    ASSERT_EQ(stored_at.size(), static_cast<std::size_t>(kLastCreated + 1));
    for (const auto& [k, committed] : stored_at) {
        const std::set<long>& seen = listed_at[k];
        for (long second = committed; second <= committed + 15; ++second)
            EXPECT_TRUE(seen.contains(second)) << "event " << k << " stored at " << committed << " s, not listed at "
                                               << second << " s";
    }
}

}  // namespace
}  // namespace kestrune
