// The table query and the alert query on real, keyed pools.
#include "database/table_query.hpp"

#include <gtest/gtest.h>

#include "database/alert_query.hpp"
#include "database/dynamic_index.hpp"
#include "database/dynamic_index_name.hpp"
#include "database/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

ColumnSpec column(std::string calc, std::string alias) {
    ColumnSpec spec;
    spec.calcColumn = std::move(calc);
    spec.selectAlias = std::move(alias);
    return spec;
}

class TableQueryPoolTest : public ::testing::Test {
protected:
    // One storage folder for the suite: building pools costs key derivations.
    static void SetUpTestSuite() {
        sandbox_ = new testing::StorageSandbox(testing::short_pool_timing(100ms));
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().text();
        auto connection = (*get_pool("event_logs"))->get();
        ASSERT_TRUE(connection);
        testing::insert_event(connection->get(), {.id = "1", .log_name = "System"});
        testing::insert_event(connection->get(), {.id = "2", .log_name = "Application"});
    }
    static void TearDownTestSuite() {
        // Index jobs must not outlive the storage folder they work in.
        wait_for_dynamic_index_creation();
        delete sandbox_;
    }
    void TearDown() override { wait_for_dynamic_index_creation(); }

    static std::vector<std::string> index_names() {
        auto connection = (*get_pool("event_logs"))->get();
        auto statement = connection->get().prepare("SELECT name FROM sqlite_master WHERE type = 'index'");
        std::vector<std::string> names;
        while (statement->step().value_or(false)) names.push_back(statement->column_text(0));
        return names;
    }

    static inline testing::StorageSandbox* sandbox_ = nullptr;
};

TEST_F(TableQueryPoolTest, RefusesTablesThatAreNotExposed) {
    for (const char* table : {"user_preferences", "event_log_channels", "db_version", "sqlite_master", "events",
                              "event_logs ", "event_logs; DROP TABLE x"}) {
        const auto rows = run_table_query_blocking({table, {}, 25, 0});
        ASSERT_FALSE(rows) << table;
        EXPECT_EQ(rows.error(), fmt::format("Query failed: Access denied: Table '{}' is not exposed.", table));
    }
}

TEST_F(TableQueryPoolTest, AnySpellingReadsTheExposedTable) {
    for (const char* table : {"event_logs", "Event_Logs", "EVENT_LOGS"}) {
        const auto rows = run_table_query_blocking({table, {column("log_name", "Log")}, 25, 0});
        ASSERT_TRUE(rows) << table << ": " << rows.error();
        EXPECT_EQ(json(*rows), json::parse(R"([{"Log":"Application"},{"Log":"System"}])")) << table;
    }
    // The Kelvin sign lower-cases to "k"; the statement names task_info itself.
    const auto tasks = run_table_query_blocking({"tas\xE2\x84\xAA_info", {}, 25, 0});
    ASSERT_TRUE(tasks) << tasks.error();
    EXPECT_TRUE(tasks->empty());
}

TEST_F(TableQueryPoolTest, GroupingColumnsGetTheirIndexInTheBackground) {
    const std::string expected = dynamic_index_name("event_logs", {"event_id", "log_name"});
    const auto rows = run_table_query_blocking(
        {"Event_Logs", {column("event_id", "Id"), column("log_name", "Log"), column("count(1)", "Rows")}, 25, 0});
    ASSERT_TRUE(rows) << rows.error();
    wait_for_dynamic_index_creation();
    const auto names = index_names();
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end());
}

TEST_F(TableQueryPoolTest, ErrorsCarryTheQueryFailedPrefix) {
    const auto invalid = run_table_query_blocking({"event_logs", {column("1; DROP TABLE event_logs", "A")}, 25, 0});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Query failed: Invalid calc_column expression: 1; DROP TABLE event_logs");

    const auto denied = run_table_query_blocking({"event_logs", {column("sqlite_version()", "A")}, 25, 0});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Query failed: not authorized to use function: sqlite_version");
}

TEST_F(TableQueryPoolTest, ExhaustedPoolGivesTheConnectionText) {
    auto pool = *get_pool("event_logs");
    std::vector<PooledConnection> held;
    for (std::uint32_t i = 0; i < pool->max_size(); ++i) held.push_back(*pool->get());
    const auto rows = run_table_query_blocking({"event_logs", {}, 25, 0});
    ASSERT_FALSE(rows);
    EXPECT_TRUE(rows.error().starts_with("Query failed: Failed to get connection from pool: timed out waiting for "
                                         "connection"))
        << rows.error();
    const auto alerts = run_duplicates_query();
    ASSERT_FALSE(alerts);
    EXPECT_TRUE(alerts.error().text().starts_with("Failed to get connection from pool: ")) << alerts.error().text();
}

}  // namespace
}  // namespace kestrune
