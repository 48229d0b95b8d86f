// A page that meets a stored value over the length limit says which column
// and row hold it; one that builds such a value says so.
#include "database/page_query/oversized_stored_value.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using testing::column;

class OversizedStoredValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().text();
        for (int i = 1; i <= 30; ++i)
            write([&](Connection& db) {
                testing::insert_event(db, {.id = std::to_string(i),
                                           .time_created = fmt::format("2026-12-01T08:00:{:02}.0000000Z", i)});
            });
    }
    void TearDown() override { wait_for_dynamic_index_creation(); }

    template <class Write>
    void write(Write body) {
        auto connection = (*get_pool("event_logs"))->get();
        ASSERT_TRUE(connection);
        body(connection->get());
    }

    // The newest-first grid page as the data view asks for it.
    static QueryOptions grid_page(std::uint64_t offset) {
        return {"event_logs",
                {column("rowid", "Rowid"), column("time_created", "Time", SortDirection::Desc),
                 column("log_name", "Log"), column("message", "Message")},
                25,
                offset};
    }

    testing::StorageSandbox sandbox_;
};

TEST_F(OversizedStoredValueTest, APageNamesTheColumnAndRowOfAStoredValueOverTheLimit) {
    const std::string huge(1'536'000, 'x');
    write([&](Connection& db) {
        testing::insert_event(db, {.id = "31", .time_created = "2026-12-01T08:00:31.0000000Z", .message = huge});
    });
    const std::string stored_text = "Query failed: the value stored in column message of row 31 is larger than 1 MiB";
    for (int ask = 0; ask < 2; ++ask) {  // the second finds it kept
        for (std::uint64_t offset : {0, 25}) {
            const auto page = run_table_query_blocking(grid_page(offset));
            ASSERT_FALSE(page) << offset;
            EXPECT_EQ(page.error(), stored_text) << "ask " << ask << ", offset " << offset;
        }
    }

    // Another row holds one now, in another column; the first was mended.
    write([&](Connection& db) {
        ASSERT_TRUE(db.exec("UPDATE event_logs SET message = 'mended' WHERE rowid = 31"));
        testing::insert_event(db, {.id = "32", .log_name = huge, .time_created = "2026-12-01T08:00:32.0000000Z"});
    });
    auto page = run_table_query_blocking(grid_page(0));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "Query failed: the value stored in column log_name of row 32 is larger than 1 MiB");

    // With none stored, a value over the limit was built by the query.
    write([&](Connection& db) { ASSERT_TRUE(db.exec("DELETE FROM event_logs WHERE rowid = 32")); });
    page = run_table_query_blocking({"event_logs", {column("message || hex(zeroblob(600000))", "Built")}, 25, 0});
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "Query failed: the query builds a value larger than 1 MiB");
    page = run_table_query_blocking(grid_page(0));
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->size(), 25u);
}

}  // namespace
}  // namespace kestrune
