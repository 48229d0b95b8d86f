// get_table_data and get_alert_data as the pages call them: through the
// application's dispatcher, the table query's work on the blocking pool.
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "core/task_runtime.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "fakes/quiet_init.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/storage_sandbox.hpp"
#include "invocation_fixture.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::PendingCall;
using testing::json_string;

class QueryCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().text();
    }
    void TearDown() override { wait_for_dynamic_index_creation(); }

    static testing::Answer call(const std::string& command, std::variant<json, RawPayload> arguments) {
        PendingCall pending(command, std::move(arguments));
        EXPECT_TRUE(invoke_handler(pending.invocation)) << command;
        auto answer = pending.wait();
        EXPECT_TRUE(answer) << command;
        return answer.value_or(testing::Answer{});
    }

    testing::StorageSandbox sandbox_;
};

TEST_F(QueryCommandsTest, TableDataAnswersRowsOrTheErrorText) {
    const auto rows = call("get_table_data", json::parse(R"j({"options": {"table": "EVENT_LOGS", "limit": 25,
        "offset": 0, "columns": [{"key": "rowcount", "ordinal": 0, "calcColumn": "count(1)",
        "selectAlias": "RowCount", "castType": "INTEGER", "remWidth": 5, "showColumn": true}]}})j"));
    EXPECT_TRUE(rows.ok);
    EXPECT_EQ(rows.json_text, R"([{"RowCount":0}])");

    const auto denied =
        call("get_table_data", json::parse(R"({"options": ["user_preferences", [], 25, 0]})"));
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.json_text, json_string("Query failed: Access denied: Table 'user_preferences' is not exposed."));

    // One message of 1 MB whose literal, repeated for 900 filters, made a
    // statement of 900 MB: refused before anything is built.
    json filters = json::array();
    for (int i = 0; i < 900; ++i) filters.push_back({{"operator", "="}, {"value", i}});
    const auto huge = call("get_table_data", json{{"options", {{"table", "event_logs"}, {"limit", 25}, {"offset", 0},
        {"columns", json::array({{{"key", "x"}, {"ordinal", 0}, {"calcColumn", "'" + std::string(1'000'000, 'x') + "'"},
                                  {"selectAlias", "X"}, {"filters", filters}}})}}}});
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.json_text, json_string("Query failed: a calcColumn is longer than 8 KiB"));

    const auto missing = call("get_table_data", json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json_text, json_string("invalid args `options` for command `get_table_data`: command "
                                             "get_table_data missing required key options"));
}

TEST_F(QueryCommandsTest, AlertDataIgnoresItsArguments) {
    for (std::variant<json, RawPayload> arguments : {std::variant<json, RawPayload>(json::object()),
                                                     std::variant<json, RawPayload>(RawPayload{})}) {
        const auto answer = call("get_alert_data", std::move(arguments));
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json_text, "[]");
    }
}

TEST_F(QueryCommandsTest, AlertDataAnswersWhileTheBlockingPoolIsFull) {
    // Page queries waiting for connections fill every thread for blocking
    // work, and more wait in its queue.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished = 0;
    constexpr int kHeldJobs = 100;
    for (int i = 0; i < kHeldJobs; ++i)
        TaskRuntime::shared().spawn_blocking([released] { released.wait(); }, [&](auto) { ++finished; });

    PendingCall alerts("get_alert_data", json::object());
    EXPECT_TRUE(invoke_handler(alerts.invocation));
    const auto answer = alerts.wait();
    release.set_value();
    while (finished < kHeldJobs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(answer) << "the alert list waited behind the blocking pool";
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json_text, "[]");
}

// With 500 queries at once, answers came minutes after they were asked,
// most of that queued for a thread of the blocking pool. The whole wait counts
// from the ask: a query still queued at its deadline is answered then, while
// the pool is still full.
TEST_F(QueryCommandsTest, TableDataStillQueuedAtItsDeadlineIsAnsweredThen) {
    using namespace std::chrono_literals;
    set_pool_timing(testing::short_pool_timing(200ms));  // the sandbox puts the standard timing back
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished = 0;
    constexpr int kHeldJobs = 100;  // more than the pool's threads: some wait in its queue
    for (int i = 0; i < kHeldJobs; ++i)
        TaskRuntime::shared().spawn_blocking([released] { released.wait(); }, [&](auto) { ++finished; });

    PendingCall query("get_table_data", json::parse(R"j({"options": {"table": "event_logs", "limit": 25,
        "offset": 0, "columns": [{"key": "n", "ordinal": 0, "calcColumn": "count(1)", "selectAlias": "N"}]}})j"));
    EXPECT_TRUE(invoke_handler(query.invocation));
    const auto answer = query.wait();
    release.set_value();
    while (finished < kHeldJobs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(answer) << "the query waited for a thread past its deadline";
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json_text,
              json_string("Query failed: Failed to get connection from pool: timed out waiting for connection"));
}

}  // namespace
}  // namespace kestrune
