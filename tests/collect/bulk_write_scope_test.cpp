// A pass writes in bulk on a pooled connection, which the pool lends out
// again afterwards: its commits must still move the table's data version, and
// its log must still be checkpointed at the threshold it had.
#include "collect/heartbeat/event_rows.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/table_data_version.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

// Some 190 log pages in one commit: 50 rows of about a page each, and their
// index entries.
void write_pages(Connection& connection, int commit) {
    ASSERT_TRUE(connection.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 50) "
        "INSERT INTO event_logs (event_logs_id, message) SELECT '" + std::to_string(commit) +
        "_' || i, hex(randomblob(1800)) FROM n"));
}

TEST(BulkWriteScope, LeavesTheWriteWatchAndTheAutomaticCheckpointAsItFoundThem) {
    testing::StorageSandbox sandbox;
    ASSERT_TRUE(testing::quiet_init());
    auto pool = get_pool(kEventTable);
    ASSERT_TRUE(pool);
    auto connection = (*pool)->get();
    ASSERT_TRUE(connection);
    Connection& db = connection->get();
    const int threshold = automatic_checkpoint_pages(db);
    ASSERT_EQ(threshold, 1000);
    {
        BulkWriteScope bulk(db);
        EXPECT_EQ(automatic_checkpoint_pages(db), 16384);
        write_pages(db, 0);
    }
    EXPECT_EQ(automatic_checkpoint_pages(db), threshold);

    const auto version = table_data_version(kEventTable);
    ASSERT_TRUE(version);
    for (int commit = 1; commit <= 20; ++commit) {
        const std::uint64_t before = version->current();
        write_pages(db, commit);
        EXPECT_GT(version->current(), before) << "commit " << commit;
    }
    EXPECT_EQ(automatic_checkpoint_pages(db), threshold);
    // Some 3800 pages were written after the scope; checkpointed at 1000, the
    // log starts again from its beginning and its file stays below 1500.
    std::filesystem::path log = db_path(kEventTable);
    log += "-wal";
    EXPECT_LT(std::filesystem::file_size(log), 1500u * (4096 + 24));
}

}  // namespace
}  // namespace kestrune
