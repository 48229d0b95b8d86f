// An index build on a large table against collection's writes: the write
// never waits out its busy time-out behind the build, and the index is still
// built once collection has given the file back.
#include "database/indexes/index_build_turn.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/transaction.hpp"
#include "database/spine/upsert.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

constexpr int kRows = 300'000;

// Writers give up after 200 ms on a lock, well below what building an index
// over the rows takes.
PoolTiming short_busy_timing() {
    PoolTiming timing;
    timing.busy_timeout = 200ms;
    return timing;
}

// A table with one index of its own, so that filling it is quick.
constexpr const char* kTable = "process_info";

void fill_rows(Connection& db) {
    ASSERT_TRUE(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT " +
                        std::to_string(kRows) +
                        ") INSERT INTO process_info (pid, name, timestamp) SELECT i, 'p', hex(randomblob(24)) FROM n"));
}

bool has_index(Connection& db, const std::string& name) {
    auto statement = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    EXPECT_TRUE(statement && statement->bind_text(1, name));
    return statement->step().value_or(false);
}

// Waits until some connection holds the file's write lock: a probe that does
// not wait on locks fails to take it.
void wait_for_write_lock_taken(Connection& probe) {
    sqlite3_busy_timeout(probe.handle(), 0);
    for (;;) {
        if (!probe.exec("BEGIN IMMEDIATE")) return;
        ASSERT_TRUE(probe.exec("ROLLBACK"));
        std::this_thread::sleep_for(1ms);
    }
}

TEST(IndexBuildTurn, CollectionWritesWhileAnIndexIsBuiltOnALargeTable) {
    testing::StorageSandbox sandbox(short_busy_timing());
    ASSERT_TRUE(testing::quiet_init());
    auto pool = get_pool(kTable);
    ASSERT_TRUE(pool);
    {
        auto filler = (*pool)->get();
        ASSERT_TRUE(filler);
        fill_rows(filler->get());
    }
    auto probe = open_keyed_connection(db_path(kTable));
    ASSERT_TRUE(probe);

    const std::vector<IndexColumn> columns = {"timestamp", "name"};
    ::testing::internal::CaptureStdout();
    spawn_dynamic_index_creation(kTable, IndexRequest{{}, columns});
    wait_for_write_lock_taken(*probe);

    // What a pass does with each window: one transaction on its connection.
    const auto write = [&]() -> Status {
        auto writer = (*pool)->get();
        if (!writer) return fail(writer.error());
        auto transaction = Transaction::begin(writer->get());
        if (!transaction) return fail(transaction.error());
        auto written = upsert_row(writer->get(), kTable, {"pid"}, {{"pid", std::int64_t{0}}, {"name", std::string("new")}});
        if (!written) return fail(written.error());
        return transaction->commit();
    };
    const Status written = write();
    wait_for_dynamic_index_creation();
    const std::string printed = ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(written) << written.error().text() << ": " << (written.error().cause ? written.error().cause->text() : "");
    EXPECT_EQ(printed, "");
    auto reader = (*pool)->get();
    ASSERT_TRUE(reader);
    EXPECT_TRUE(has_index(reader->get(), dynamic_index_name(kTable, columns)));
}

}  // namespace
}  // namespace kestrune
