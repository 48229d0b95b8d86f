// A page query holds at most its bound of the engine's memory: a sort larger
// than that goes to the pooled connection's sealed temporary files (within
// their own bound) and answers; where a connection keeps its temporary files
// in memory, the query fails with the bound's text and the connection goes
// on.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/engine_memory.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::column;

constexpr int kEvents = 3000;

// About 9 MB of messages, each telling its event apart at its end.
void insert_events(Connection& connection) {
    ASSERT_TRUE(connection.exec("BEGIN"));
    for (int i = 0; i < kEvents; ++i)
        testing::insert_event(connection, {.id = std::to_string(i),
                                           .message = std::string(3000, 'm') + fmt::format("{:05}", i)});
    ASSERT_TRUE(connection.exec("COMMIT"));
}

// Every message, grouped and sorted: the whole table goes through the sort.
QueryOptions last_messages(std::uint64_t count = 3) {
    return {"event_logs", {column("message", "M", SortDirection::Desc)}, count, 0};
}

std::vector<std::string> suffixes(const std::vector<TableRow>& rows) {
    std::vector<std::string> ends;
    for (const TableRow& row : rows) ends.push_back(row["M"].get<std::string>().substr(3000));
    return ends;
}

struct PageQueryMemoryTest : ::testing::Test {
    PageQueryLimits standard = page_query_limits();
    void TearDown() override { set_page_query_limits(standard); }
};

TEST_F(PageQueryMemoryTest, ASortLargerThanTheBoundGoesToSealedFilesOrFailsWithTheBoundsText) {
    ASSERT_TRUE(engine_memory_bounded());
    PageQueryLimits small = standard;
    small.memory_bytes = 4 << 20;
    set_page_query_limits(small);
    {
        testing::StorageSandbox sandbox(testing::short_pool_timing(5s));
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().text();
        {
            auto connection = (*get_pool("event_logs"))->get();
            ASSERT_TRUE(connection);
            insert_events(connection->get());
        }
        const auto rows = run_table_query(last_messages());
        ASSERT_TRUE(rows) << rows.error().text();
        EXPECT_EQ(suffixes(*rows), (std::vector<std::string>{"02999", "02998", "02997"}));

        // The files hold at most their own bound (another page: the answer
        // above is kept).
        PageQueryLimits little_disk = small;
        little_disk.temp_file_bytes = 1 << 20;
        set_page_query_limits(little_disk);
        const auto spilled = run_table_query(last_messages(4));
        ASSERT_FALSE(spilled);
        EXPECT_EQ(spilled.error().text(), "the query's temporary files are larger than 1 MiB");
        set_page_query_limits(small);
        // The index jobs the queries started must not outlive the storage folder.
        wait_for_dynamic_index_creation();
    }

    Connection in_memory = testing::open_table_in_memory("event_logs");
    insert_events(in_memory);
    const auto statement = build_table_query_statement(last_messages(), "event_logs");
    ASSERT_TRUE(statement);
    const auto failed = execute_table_query(in_memory, *statement, "event_logs");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "the query needs more than 4 MiB of memory");

    set_page_query_limits(standard);
    const auto rows = execute_table_query(in_memory, *statement, "event_logs");
    ASSERT_TRUE(rows) << rows.error().text();
    EXPECT_EQ(suffixes(*rows), (std::vector<std::string>{"02999", "02998", "02997"}));
}

}  // namespace
}  // namespace kestrune
