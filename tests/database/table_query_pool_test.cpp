// The table query and the alert query on real, keyed pools.
#include "database/page_query/table_query.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "database/alerts/alert_query.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/page_query/page_answer_budget.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using testing::column;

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

    static std::vector<std::string> index_names(const std::string& table = "event_logs") {
        auto connection = (*get_pool(table))->get();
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

// The data view's value list of its Rowid column: the rowid is no column an
// index may list, so no index is asked for and nothing fails.
TEST_F(TableQueryPoolTest, TheRowidValueListAsksForNoIndex) {
    const auto before = index_names();
    ::testing::internal::CaptureStdout();
    const auto rows = run_table_query_blocking({"EVENT_LOGS", {column("rowid", "Rowid", SortDirection::Asc)}, 25, 0});
    wait_for_dynamic_index_creation();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(json(*rows), json::parse(R"([{"Rowid":1},{"Rowid":2}])"));
    EXPECT_EQ(printed.find("index"), std::string::npos) << printed;
    EXPECT_EQ(index_names(), before);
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


TEST_F(TableQueryPoolTest, RunawayQueriesStopAtTheirDeadlineWhileAlertsAndCollectionGoOn) {
    const PageQueryLimits standard = page_query_limits();
    PageQueryLimits limits = standard;
    limits.deadline = 2s;
    set_page_query_limits(limits);
    // Thirty copies of the table's two rows: 2^30 combinations to count.
    std::string runaway = "(SELECT count(*) FROM event_logs t0";
    for (int i = 1; i < 30; ++i) runaway += fmt::format(", event_logs t{}", i);
    runaway += ")";

    auto pool = *get_pool("event_logs");
    std::vector<std::expected<std::vector<TableRow>, std::string>> results(pool->max_size());
    std::vector<std::thread> pages;
    for (auto& result : results)
        pages.emplace_back([&] { result = run_table_query_blocking({"event_logs", {column(runaway, "N")}, 25, 0}); });
    // The page queries' share of the pool is taken.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (pool->idle_connections() > 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(pool->idle_connections(), 2u);

    const auto asked = std::chrono::steady_clock::now();
    const auto alerts = run_duplicates_query();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_TRUE(alerts) << alerts.error().text();
    EXPECT_TRUE(pool->get_timeout(0ms)) << "collection's connection";

    for (auto& page : pages) page.join();
    set_page_query_limits(standard);
    int stopped = 0;
    for (const auto& result : results) {
        ASSERT_FALSE(result);
        if (result.error() == "Query failed: the query ran longer than 2 s and was stopped")
            ++stopped;
        else
            EXPECT_TRUE(result.error().starts_with("Query failed: Failed to get connection from pool: ")) << result.error();
    }
    EXPECT_EQ(stopped, static_cast<int>(pool->max_size()) - 2);
    const auto after = run_table_query_blocking({"event_logs", {column("log_name", "Log")}, 25, 0});
    EXPECT_TRUE(after) << after.error();
}

// A query that no index serves may run past its deadline; it still asks for
// the index, so that the same ask answers once the index is there instead of
// failing every time.
TEST_F(TableQueryPoolTest, AQueryStoppedAtItsDeadlineStillGetsItsIndex) {
    {
        auto connection = (*get_pool("service_info"))->get();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->get().exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO service_info (name, binary_path) SELECT 'service ' || i, 'C:\\path\\' || (i % 700) FROM n"));
    }
    const PageQueryLimits standard = page_query_limits();
    PageQueryLimits limits = standard;
    // Stopped at the first look at the clock: anything that reads the table
    // row by row runs past it, a walk of five values through an index not.
    limits.deadline = 0ms;
    set_page_query_limits(limits);
    const QueryOptions paths{"SERVICE_INFO", {column("binary_path", "Path", SortDirection::Asc)}, 5, 0};

    const auto first = run_table_query_blocking(paths);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Query failed: the query ran longer than 0 s and was stopped");
    wait_for_dynamic_index_creation();
    const auto again = run_table_query_blocking(paths);
    set_page_query_limits(standard);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(json(*again), json::parse(R"([{"Path":"C:\\path\\0"},{"Path":"C:\\path\\1"},{"Path":"C:\\path\\10"},
                                            {"Path":"C:\\path\\100"},{"Path":"C:\\path\\101"}])"));
}

// Once the index a shape asks for is there, a query of that shape stopped at
// its deadline asks for nothing more, and says so once.
TEST_F(TableQueryPoolTest, AStoppedQueryWhoseIndexIsThereSaysSoOnce) {
    // Enough rows that the engine looks at the clock while it groups them.
    const auto write = [](const std::string& sql) {
        auto connection = (*get_pool("service_info"))->get();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->get().exec(sql));
    };
    write("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO service_info (name, display_name) SELECT 'grouped ' || i, 'name ' || (i % 700) FROM n");
    const QueryOptions chart{
        "SERVICE_INFO", {column("display_name", "Name", SortDirection::Asc), column("count(1)", "N", SortDirection::Desc)}, 25, 0};
    ASSERT_TRUE(run_table_query_blocking(chart));
    wait_for_dynamic_index_creation();
    const std::vector<std::string> indexes = index_names("service_info");

    const PageQueryLimits standard = page_query_limits();
    PageQueryLimits limits = standard;
    limits.deadline = 0ms;
    set_page_query_limits(limits);
    ::testing::internal::CaptureStdout();
    std::vector<std::string> errors;
    for (int ask = 0; ask < 2; ++ask) {
        // A write between the asks, so that no kept answer serves them.
        write(fmt::format("INSERT INTO service_info (name) VALUES ('stopped {}')", ask));
        const auto stopped = run_table_query_blocking(chart);
        errors.push_back(stopped ? "answered" : stopped.error());
        wait_for_dynamic_index_creation();
    }
    const std::string said = ::testing::internal::GetCapturedStdout();
    set_page_query_limits(standard);
    EXPECT_EQ(errors, std::vector<std::string>(2, "Query failed: the query ran longer than 0 s and was stopped"));
    EXPECT_EQ(said,
              "[DB-Slow] A query of service_info was stopped although the index its shape asks for is there: it "
              "reads every row it groups, which no index shortens\n");
    EXPECT_EQ(index_names("service_info"), indexes);
}

// The answers in flight share one budget: a query waits for room before it
// takes a connection, and one whose rows do not fit is refused.
TEST_F(TableQueryPoolTest, AnswersInFlightShareOneBudget) {
    const std::size_t standard = page_answer_budget_bytes();
    set_page_answer_budget_bytes(1024);
    const QueryOptions logs{"event_logs", {column("log_name", "Log", SortDirection::Asc)}, 25, 0};
    const std::string over = "Query failed: the answers in flight are larger than 1 KiB";
    {
        // Another query's answer holds the whole budget.
        auto held = admit_page_query(0ms);
        ASSERT_TRUE(held);
        ASSERT_TRUE(held->charge(1024));
        EXPECT_FALSE(held->charge(1025));

        const auto refused = run_table_query_blocking(logs);  // waits out the 100 ms checkout time
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), over);

    }
    const auto after_release = run_table_query_blocking(logs);
    ASSERT_TRUE(after_release) << after_release.error();
    EXPECT_EQ(after_release->size(), 2u);

    // An answer larger than the room left is refused, and its charge given back.
    auto wide = run_table_query_blocking({"event_logs", {column("'" + std::string(2000, 'x') + "'", "Wide")}, 25, 0});
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), over);
    EXPECT_TRUE(run_table_query_blocking(logs));
    set_page_answer_budget_bytes(standard);
}

// A query's waits for room and for a connection end at its turn's deadline:
// one taken by a thread only at its deadline still runs when it need not
// wait, and fails at once with the checkout's text when it would.
TEST_F(TableQueryPoolTest, QueryTakenAtItsDeadlineRunsOnlyWithoutWaiting) {
    const QueryOptions logs{"event_logs", {column("log_name", "Log", SortDirection::Asc)}, 25, 0};
    const auto past = std::chrono::steady_clock::now() - 1s;
    const auto rows = run_table_query_blocking(logs, past);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->size(), 2u);

    auto pool = *get_pool("event_logs");
    std::vector<PooledConnection> taken;  // every connection a page query may take
    while (auto connection = pool->get_timeout(0ms, ConnectionUse::PageQuery)) taken.push_back(std::move(*connection));
    // Another page than the one just answered, which the answer cache holds.
    const auto refused = run_table_query_blocking({logs.table, logs.columns, 24, 0}, past);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Query failed: " + turn_timed_out_text());
}

}  // namespace
}  // namespace kestrune
