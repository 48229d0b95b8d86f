// Answers kept in memory equal the statement's answer whatever was written
// between two asks.
#include "database/page_query/answer_cache.hpp"

#include <gtest/gtest.h>

#include <random>

#include "database/indexes/dynamic_index.hpp"
#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/page_query/page_planner.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/transaction.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using testing::column;

TEST(AnswerCache, KeepsAnswersPerVersionWithinItsBudget) {
    AnswerCache cache(8 * 1024);
    const std::vector<TableRow> rows = {{{"A", 1}}, {{"A", "two"}}};
    cache.keep("q", 3, rows);
    EXPECT_EQ(cache.find("q", 3), rows);
    EXPECT_FALSE(cache.find("q", 4));  // another version: dropped
    EXPECT_FALSE(cache.find("q", 3));
    EXPECT_FALSE(cache.find("other", 3));
    cache.keep("big", 1, {{{"A", std::string(2000, 'x')}}});  // more than an eighth of the budget
    EXPECT_FALSE(cache.find("big", 1));
    for (int i = 0; i < 1000; ++i) cache.keep("q" + std::to_string(i), 1, rows);
    EXPECT_FALSE(cache.find("q0", 1));  // the least recently asked went first
    EXPECT_EQ(cache.find("q999", 1), rows);
    EXPECT_EQ(cache.hits(), 2u);
}

// Random writes through the pool (single rows, transactions, roll-backs)
// between the pages' asks: every answer, kept or not, is what the query's
// statement answers right then.
TEST(AnswerCache, EveryKeptAnswerEqualsTheStatementsAnswerOverRandomWrites) {
    testing::StorageSandbox sandbox;
    ASSERT_TRUE(testing::quiet_init());
    auto pool = *get_pool("event_logs");
    const std::vector<QueryOptions> queries = {
        {"event_logs", {column("provider_name", "Provider Name", SortDirection::Asc)}, 25, 0},
        {"event_logs", {column("event_id", "Event ID", SortDirection::Desc)}, 3, 1},
        {"event_logs", {column("count(1)", "RowCount", SortDirection::Desc)}, 25, 0},
        {"event_logs",
         {column("level_display_name", "Event Level", SortDirection::Asc), column("count(1)", "RowCount")},
         25,
         0},
        {"EVENT_LOGS",
         {column("rowid", "Rowid"), column("time_created", "Time Created", SortDirection::Desc),
          column("message", "Message", SortDirection::Asc), column("count(1)", "RowCount", SortDirection::Desc)},
         10,
         0},
    };
    const std::vector<std::string> providers = {"Disk", "Kernel-Power", "Service Control Manager", "disk"};
    std::mt19937 random(31);
    int next_id = 0;
    const std::uint64_t hits_before = shared_answer_cache().hits();
    for (int round = 0; round < 300; ++round) {
        const unsigned action = random() % 10;
        if (action >= 4) {
            const QueryOptions& query = queries[random() % queries.size()];
            const auto asked = run_table_query(query);
            ASSERT_TRUE(asked) << asked.error().text();
            auto connection = pool->get();
            auto statement = answer_table_query(connection->get(), query, "event_logs");
            ASSERT_TRUE(statement) << statement.error().text();
            EXPECT_EQ(nlohmann::json(*asked), nlohmann::json(statement->rows)) << "round " << round;
            continue;
        }
        auto connection = pool->get();
        ASSERT_TRUE(connection);
        Connection& db = connection->get();
        if (action == 0) {
            testing::insert_event(db, {.id = std::to_string(next_id++),
                                       .provider = providers[random() % providers.size()],
                                       .event_id = static_cast<std::int64_t>(random() % 5)});
        } else if (action == 1) {
            auto transaction = Transaction::begin(db);
            ASSERT_TRUE(transaction);
            for (int i = 0; i < 3; ++i)
                testing::insert_event(db, {.id = std::to_string(next_id++), .level = i ? "Warning" : "Error"});
            if (random() % 2) {
                ASSERT_TRUE(transaction->commit());
            }  // else rolled back as it goes
        } else if (action == 2) {
            ASSERT_TRUE(db.exec("UPDATE event_logs SET provider_name = 'Renamed', message = 'changed' "
                                "WHERE rowid = (SELECT max(rowid) FROM event_logs)"));
        } else {
            ASSERT_TRUE(db.exec("DELETE FROM event_logs WHERE rowid = (SELECT min(rowid) FROM event_logs)"));
        }
    }
    EXPECT_GT(shared_answer_cache().hits(), hits_before + 20);
    wait_for_dynamic_index_creation();
}

// SQLite writes nothing for an update to the values a row holds, and calls
// no log hook for such a commit: the data version must not stay stuck.
TEST(AnswerCache, AskedAgainAfterACommitThatChangedNothing) {
    testing::StorageSandbox sandbox;
    ASSERT_TRUE(testing::quiet_init());
    auto pool = *get_pool("event_logs");
    testing::insert_event(pool->get()->get(), {.id = "1"});
    const QueryOptions query{"event_logs", {column("count(1)", "RowCount")}, 25, 0};
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pool->get()->get().exec("UPDATE event_logs SET record_id = record_id"));
        ASSERT_TRUE(run_table_query(query));
        const std::uint64_t hits = shared_answer_cache().hits();
        const auto again = run_table_query(query);
        ASSERT_TRUE(again);
        EXPECT_EQ(nlohmann::json(*again), nlohmann::json::parse(R"([{"RowCount":1}])"));
        EXPECT_EQ(shared_answer_cache().hits(), hits + 1) << "round " << round;
    }
}

// An expression that reads the clock answers something else at every ask,
// however it names the moment; a date computed from stored values does not.
TEST(AnswerCache, AnAnswerThatReadTheClockIsNotKept) {
    testing::StorageSandbox sandbox;
    ASSERT_TRUE(testing::quiet_init());
    auto pool = *get_pool("event_logs");
    testing::insert_event(pool->get()->get(), {.id = "1"});
    const struct {
        const char* calc;
        bool kept;
    } cases[] = {
        {"datetime('now')", false},
        {"julianday('n' || 'ow')", false},
        {"date()", false},
        {"unixepoch(time_created) < unixepoch('now', '+1 day')", false},
        {"date(time_created)", true},
        {"strftime('%Y-%m-%d %H', time_created, '+1 day')", true},
    };
    for (const auto& c : cases) {
        const QueryOptions query{"event_logs", {column(c.calc, "X"), column("count(1)", "RowCount")}, 25, 0};
        const auto first = run_table_query(query);
        ASSERT_TRUE(first) << c.calc << ": " << first.error().text();
        ASSERT_EQ(first->size(), 1u) << c.calc;
        const std::uint64_t hits = shared_answer_cache().hits();
        ASSERT_TRUE(run_table_query(query)) << c.calc;
        EXPECT_EQ(shared_answer_cache().hits(), hits + (c.kept ? 1 : 0)) << c.calc;
    }
    wait_for_dynamic_index_creation();
}

// Nothing stops a second process (a second instance, the stock shell) from
// writing the same file, past this process's pools and their hooks.
TEST(AnswerCache, ACommitOutsideThePoolsIsSeenAtTheNextAsk) {
    testing::StorageSandbox sandbox;
    ASSERT_TRUE(testing::quiet_init());
    auto pool = *get_pool("event_logs");
    testing::insert_event(pool->get()->get(), {.id = "1"});
    const QueryOptions count{"event_logs", {column("count(1)", "RowCount")}, 25, 0};
    ASSERT_TRUE(run_table_query(count));
    const std::uint64_t hits = shared_answer_cache().hits();
    ASSERT_EQ(nlohmann::json(*run_table_query(count)), nlohmann::json::parse(R"([{"RowCount":1}])"));
    ASSERT_EQ(shared_answer_cache().hits(), hits + 1);

    auto outside = open_keyed_connection(db_path("event_logs"));
    ASSERT_TRUE(outside);
    testing::insert_event(*outside, {.id = "2"});
    EXPECT_EQ(nlohmann::json(*run_table_query(count)), nlohmann::json::parse(R"([{"RowCount":2}])"));
    EXPECT_EQ(nlohmann::json(*run_table_query(count)), nlohmann::json::parse(R"([{"RowCount":2}])"));
    EXPECT_EQ(shared_answer_cache().hits(), hits + 2);  // kept again once read anew
}

}  // namespace
}  // namespace kestrune
