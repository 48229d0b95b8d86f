#include "database/dynamic_index.hpp"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "database/dynamic_index_name.hpp"
#include "in_memory_table.hpp"

namespace kestrune {
namespace {

std::vector<std::string> index_names(Connection& db) {
    auto statement = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name");
    EXPECT_TRUE(statement);
    std::vector<std::string> names;
    while (statement->step().value_or(false)) names.push_back(statement->column_text(0));
    return names;
}

TEST(CreateDynamicIndex, CreatesOneIndexOverThePlainNames) {
    Connection db = testing::open_table_in_memory("event_logs");
    const auto before = index_names(db);
    create_dynamic_index(db, "event_logs", {"log_name COLLATE NOCASE", "  event_id", "count(1)"});
    auto after = index_names(db);
    const std::string expected = dynamic_index_name("event_logs", {"log_name", "event_id"});
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), expected), after.end());
}

TEST(CreateDynamicIndex, SchemaIndexesAndNonNamesCreateNothing) {
    Connection db = testing::open_table_in_memory("event_logs");
    const auto before = index_names(db);
    ::testing::internal::CaptureStdout();
    create_dynamic_index(db, "event_logs", {"count(1)", "substr(message,1,256)"});
    // The schema's index on substr(message,1,256) carries the name the
    // column message gives, so no index on message itself comes into being.
    create_dynamic_index(db, "event_logs", {"message"});
    create_dynamic_index(db, "event_logs", {"time_created"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(index_names(db), before);
}

TEST(CreateDynamicIndex, ReportsAFailureOnStandardOutput) {
    Connection db = testing::open_table_in_memory("event_logs");
    ::testing::internal::CaptureStdout();
    create_dynamic_index(db, "event_logs", {"no_such_column"});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.starts_with("Failed to create index " + dynamic_index_name("event_logs", {"no_such_column"}) +
                                    ": no such column: "))
        << printed;
}

TEST(CreateDynamicIndex, KeepsTheMostRecentlyUsedWithinTheCapAndNeverASchemaIndex) {
    Connection db = testing::open_table_in_memory("event_logs");
    const auto schema = index_names(db);
    // Column orders a data grid might sort by, each an index of its own.
    const std::vector<std::string> columns = {"record_id",     "log_name",     "level_display_name", "provider_name",
                                              "time_created",  "container_log", "event_id",          "message"};
    std::vector<std::vector<std::string>> orders;
    for (const auto& first : columns)
        for (const auto& second : columns)
            if (first != second) orders.push_back({first, second});
    ASSERT_GE(orders.size(), 43u);

    for (int i = 0; i < 40; ++i) create_dynamic_index(db, "Event_Logs", orders[i]);
    for (int i = 0; i < 5; ++i) create_dynamic_index(db, "event_logs", orders[i]);  // asked for again
    for (int i = 40; i < 43; ++i) create_dynamic_index(db, "event_logs", orders[i]);

    // The 32 asked for most recently: 40..42, 0..4, then 16..39.
    std::vector<std::string> expected = schema;
    for (int i = 0; i < 43; ++i)
        if (i < 5 || i >= 16) expected.push_back(dynamic_index_name("event_logs", orders[i]));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(index_names(db), expected);
}

TEST(IndexCreationQueue, RunsOneJobAtATimeAndDropsRepeats) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> ran;
    std::atomic<int> running = 0, most_at_once = 0;
    IndexCreationQueue queue([&](const std::string& table, const std::vector<std::string>& columns) {
        const int now = ++running;
        most_at_once = std::max(most_at_once.load(), now);
        released.wait();
        {
            std::lock_guard lock(mutex);
            ran.push_back(table + ":" + columns.front());
        }
        --running;
    });
    for (int i = 0; i < 3; ++i) {
        queue.submit("event_logs", {"log_name"});
        queue.submit("event_logs", {"event_id"});
        queue.submit("task_info", {"log_name"});
    }
    release.set_value();
    queue.wait_until_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"event_logs:log_name", "event_logs:event_id", "task_info:log_name"}));
    EXPECT_EQ(most_at_once, 1);
    // Once done, the same job may run again (an index may have failed).
    queue.submit("event_logs", {"log_name"});
    queue.wait_until_idle();
    EXPECT_EQ(ran.size(), 4u);
}

TEST(IndexCreationQueue, AJobThatThrowsDoesNotStopTheWorker) {
    std::atomic<int> calls = 0;
    IndexCreationQueue queue([&](const std::string& table, const std::vector<std::string>&) {
        ++calls;
        if (table == "bad") throw std::runtime_error("boom");
    });
    queue.submit("bad", {"x"});
    queue.submit("good", {"x"});
    queue.wait_until_idle();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kestrune
