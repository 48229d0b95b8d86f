/*
 * Exercises the per-table connection pools, the registry that hands them out and the unpooled
 * management connection. Tests that need keyed files and table names run in a storage sandbox with
 * a fake credential store, into which they inject read faults, while tests of counting,
 * replacement and build errors build a pool directly with their own connect function. Where one is
 * used, the sandbox is declared first, so pools, borrowed connections and futures declared after
 * it are destroyed before it. Background work is awaited by polling up to a deadline or by joining
 * a thread, because replacement happens at no fixed moment.
 */
#include "database/spine/pool_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/sqlcipher.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::FakeCredentialBackend;
using testing::StorageSandbox;

// A pool over plain in-memory connections, counting every open.
struct CountingPool {
    // The connect function captures this, so the object must stay where it was constructed for as
    // long as the pool can open connections.
    explicit CountingPool(PoolTiming timing, std::uint32_t size = 3) {
        PoolConfig config;
        config.max_size = size;
        config.timing = timing;
        config.connect = [this]() -> Result<Connection> {
            // Counted before the open is tried, so a failed attempt would count as well.
            ++opened;
            return Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        };
        built = ConnectionPool::build(std::move(config));
    }
    // Declared before the pool, and so destroyed after it: the connect function writes here for as
    // long as the pool lives. Atomic because tests read it while the pool may be opening
    // replacements.
    std::atomic<int> opened{0};
    // Holds an error until the constructor body assigns the build's result, so a test checks it
    // before dereferencing.
    Result<std::shared_ptr<ConnectionPool>> built = fail("not built");
};

TEST(PoolTest, SizesAndNameCase) {
    StorageSandbox sandbox;
    auto upper = get_pool("Event_Logs");
    ASSERT_TRUE(upper) << upper.error().message;
    auto lower = get_pool("event_logs");
    ASSERT_TRUE(lower);
    // This get() is the shared pointer's own and compares pool addresses; (*pool)->get() elsewhere
    // borrows a connection.
    EXPECT_EQ(upper->get(), lower->get());
    EXPECT_EQ((*upper)->max_size(), 10u);
    EXPECT_EQ((*upper)->connections(), 10u);
    // The file's name as stored, also where lookups ignore case (Windows).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.database_folder()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ::testing::Contains("event_logs.db"));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains("Event_Logs.db")));

    auto tasks = get_pool("task_info");
    ASSERT_TRUE(tasks);
    EXPECT_EQ((*tasks)->connections(), 5u);
    // Three lookups leave two entries, as both spellings of the first name share the lower-case
    // key.
    EXPECT_EQ(POOL_REGISTRY().entries.size(), 2u);
    EXPECT_EQ(POOL_REGISTRY().entries.at("event_logs").peak, 10u);
}

// A table whose pool cannot be built (here: no key, so the build waits out
// its fill time) holds up no other table's queries.
TEST(PoolTest, ABuildingPoolHoldsUpNoOtherTable) {
    StorageSandbox sandbox(testing::short_pool_timing(300ms, 6s));
    // Built while the key can still be read, so the later lookup of this table finds a finished
    // pool and doesn't depend on the fault set next.
    ASSERT_TRUE(get_pool("event_logs"));
    sandbox.credentials().set_read_fault(FakeCredentialBackend::ReadFault::NoAccess);
    auto building = std::async(std::launch::async, [] { return get_pool("device_drivers"); });
    std::this_thread::sleep_for(200ms);  // the build has begun
    auto built = std::async(std::launch::async, [] { return get_pool("event_logs"); });
    // Three seconds is well below the 6 s passed to the timing, so a lookup queued behind the
    // failing build would still be waiting here.
    EXPECT_EQ(built.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(building.get());
    EXPECT_TRUE(built.get());
}

TEST(PoolTest, PooledConnectionsAreKeyedAndShareOneFile) {
    StorageSandbox sandbox;
    auto pool = get_pool("user_preferences");
    ASSERT_TRUE(pool);
    {
        auto writer = (*pool)->get();
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('shared')"));
        EXPECT_EQ((*pool)->idle_connections(), 4u);
    }
    EXPECT_EQ((*pool)->idle_connections(), 5u);
    // Holding all five at once proves that each is a different connection; borrowing one at a time
    // could return the same one five times.
    std::vector<PooledConnection> all;
    for (int i = 0; i < 5; ++i) all.push_back((*pool)->get().value());
    for (auto& connection : all) {
        auto statement = connection->prepare("SELECT x FROM t");
        ASSERT_TRUE(statement && statement->step().value_or(false));
        EXPECT_EQ(statement->column_text(0), "shared");
        auto mode = connection->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode && mode->step().value_or(false));
        EXPECT_EQ(mode->column_text(0), "wal");
        auto temp_store = connection->prepare("PRAGMA temp_store");
        ASSERT_TRUE(temp_store && temp_store->step().value_or(false));
        EXPECT_EQ(temp_store->column_int64(0), 1);  // files, which the connection's file layer seals
    }
}

TEST(PoolTest, KeyFailureTimesOutWithTheKeyErrorAndTheNextCallStartsAgain) {
    StorageSandbox sandbox(testing::short_pool_timing(300ms, 300ms));
    sandbox.credentials().set_read_fault(FakeCredentialBackend::ReadFault::NoAccess);
    auto failed = get_pool("device_drivers");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "timed out waiting for connection: no access to the credential store for this logon session: A "
              "specified logon session does not exist. (os error 1312)");
    // A failed build leaves no entry behind, which is what lets the next call build afresh instead
    // of repeating the old error.
    EXPECT_TRUE(POOL_REGISTRY().entries.empty());

    sandbox.credentials().set_read_fault(FakeCredentialBackend::ReadFault::None);
    // The retry must succeed, so it doesn't run under the 300 ms limits that kept the failure
    // quick.
    set_pool_timing(PoolTiming{});
    ::testing::internal::CaptureStdout();
    auto retried = get_pool("device_drivers");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(retried) << retried.error().message;
    EXPECT_EQ((*retried)->connections(), 5u);
}

TEST(PoolTest, CheckoutWaitsAtMostTheTimeout) {
    StorageSandbox sandbox;
    auto pool = get_pool("process_info");
    ASSERT_TRUE(pool);
    std::vector<PooledConnection> held;
    for (int i = 0; i < 5; ++i) held.push_back((*pool)->get().value());
    auto none = (*pool)->get_timeout(50ms);
    ASSERT_FALSE(none);
    // No connection attempt failed here, so the text ends without the cause that a failed build
    // appends after a colon.
    EXPECT_EQ(none.error().message, "timed out waiting for connection");

    std::thread releaser([&] {
        // The pause makes it likely that the checkout below is already waiting. If the release
        // came first the checkout would still succeed, so the result doesn't hang on the timing.
        std::this_thread::sleep_for(30ms);
        held.pop_back();
    });
    EXPECT_TRUE((*pool)->get_timeout(5s));
    releaser.join();
}

// After a burst the idle connections' page caches are emptied; a lent
// connection belongs to its borrower and keeps its cache.
TEST(PoolTest, IdleConnectionsGiveBackTheirPageCaches) {
    StorageSandbox sandbox;
    const auto cached = [](Connection& connection) {
        int used = 0, highest = 0;
        // Reads the bytes this one connection's page cache holds; the last argument leaves the
        // high-water mark alone.
        sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used;
    };
    PoolConfig config;
    config.max_size = 2;
    config.connect = [file = sandbox.root() / "cache.db"] {
        return Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    };
    auto pool = ConnectionPool::build(std::move(config)).value();
    auto lent = pool->get().value();
    // 1000 rows of 1000 bytes make about 1 MB, comfortably above the 500,000 bytes checked below.
    ASSERT_TRUE(lent->exec("CREATE TABLE t(v); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 1000) INSERT INTO t SELECT zeroblob(1000) FROM n"));
    {
        auto reader = pool->get().value();
        ASSERT_TRUE(reader->exec("SELECT count(v) FROM t"));
        ASSERT_GT(cached(*reader), 500'000);
    }
    ASSERT_GT(cached(*lent), 500'000);
    pool->release_idle_memory();
    EXPECT_GT(cached(*lent), 500'000);
    // The pool has two connections and one is still lent, so this checkout gets the one that was
    // idle during the release.
    auto reader = pool->get().value();
    EXPECT_LT(cached(*reader), 100'000);
}

TEST(PoolTest, PageQueriesAndCommandsLeaveConnectionsForCollection) {
    for (std::uint32_t size : {5u, 10u}) {
        CountingPool counting(PoolTiming{}, size);
        ASSERT_TRUE(counting.built);
        auto& pool = *counting.built;
        std::vector<PooledConnection> held;
        while (auto page = pool->get_timeout(10ms, ConnectionUse::PageQuery)) held.push_back(std::move(*page));
        // Page queries stop two short of the size: 3 of 5, or 8 of 10. One command then fits,
        // making 4 or 9, and the next is refused, which leaves the last connection to collection.
        EXPECT_EQ(held.size(), size - 2) << size;
        held.push_back(pool->get_timeout(10ms, ConnectionUse::Command).value());
        EXPECT_FALSE(pool->get_timeout(10ms, ConnectionUse::Command)) << size;
        auto collection = pool->get_timeout(10ms, ConnectionUse::Collection);
        EXPECT_TRUE(collection) << size;

        // A page query waiting for its share gets the one a page query gives back.
        std::thread releaser([&] {
            std::this_thread::sleep_for(30ms);
            // The first element was lent to a page query; the command's connection is at the back
            // and stays out.
            held.erase(held.begin());
        });
        EXPECT_TRUE(pool->get_timeout(5s, ConnectionUse::PageQuery)) << size;
        releaser.join();
    }
}

TEST(PoolTest, InvalidTableNamesAreRefused) {
    StorageSandbox sandbox;
    // A table's name becomes its file's name, so separators, dots, blanks and the empty name must
    // be refused before a path is made.
    for (std::string_view name : {"../escape", "a/b", "", "x.db", "white space"}) {
        auto refused = get_pool(name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message, "invalid table name '" + std::string(name) + "'");
    }
}

TEST(PoolTest, ConcurrentFirstUsesGetCompletePools) {
    StorageSandbox sandbox;
    std::vector<std::string> tables = {"service_info", "startup_apps", "task_info"};
    std::vector<std::uint32_t> seen(tables.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < tables.size(); ++i)
        threads.emplace_back([&, i] {
            auto pool = get_pool(tables[i]);
            // Each thread writes only its own element, so no lock is needed. Zero marks a failed
            // build and is reported after the join.
            seen[i] = pool ? (*pool)->connections() : 0;
        });
    for (auto& thread : threads) thread.join();
    for (auto count : seen) EXPECT_EQ(count, 5u);
}

TEST(PoolTest, ReapedConnectionsAreReplacedUpToTheFullSize) {
    PoolTiming timing;
    timing.idle_timeout = 20ms;
    // An hour rules out the lifetime as the cause, so the replacements counted here come from the
    // idle timeout.
    timing.max_lifetime = 1h;
    timing.cleanup_interval = 10ms;
    CountingPool counting(timing);
    ASSERT_TRUE(counting.built);
    auto& pool = *counting.built;
    EXPECT_EQ(pool->connections(), 3u);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (counting.opened < 9 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Nine opens are the first three plus six replacements, as many as two full rounds.
    EXPECT_GE(counting.opened, 9);
    // However many were replaced, the pool works its way back to three.
    deadline = std::chrono::steady_clock::now() + 5s;
    while (pool->connections() != 3u && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(pool->get());
}

TEST(PoolTest, LifetimeEndsOldConnectionsToo) {
    PoolTiming timing;
    timing.max_lifetime = 20ms;
    timing.cleanup_interval = 10ms;
    CountingPool counting(timing, 2);
    ASSERT_TRUE(counting.built);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (counting.opened < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Two first opens plus four replacements.
    EXPECT_GE(counting.opened, 6);
}

TEST(PoolTest, ABrokenConnectionIsReplacedAtCheckout) {
    // With a single connection, the next checkout can't be served by a healthy neighbour and has
    // to replace the broken one.
    CountingPool counting(PoolTiming{}, 1);
    ASSERT_TRUE(counting.built);
    auto& pool = *counting.built;
    {
        // Refusing every statement makes the validity test fail.
        auto connection = pool->get().value();
        sqlite3_set_authorizer(
            connection->handle(), [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; },
            nullptr);
    }
    auto replaced = pool->get_timeout(5s);
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_TRUE((*replaced)->exec("SELECT 1"));
    // One open for the build and one for the replacement; the broken connection no longer counts
    // towards the size.
    EXPECT_EQ(counting.opened, 2);
    EXPECT_EQ(pool->connections(), 1u);
}

TEST(PoolTest, FailedBuildReportsTheLastConnectionError) {
    PoolConfig config;
    config.max_size = 2;
    config.timing.fill_timeout = 100ms;
    config.connect = []() -> Result<Connection> { return fail("disk on fire"); };
    auto built = ConnectionPool::build(std::move(config));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "timed out waiting for connection: disk on fire");
}

// Connections of one file opened at the same moment meet each other's locks
// (a closing connection's checkpoint, another's first read); opening waits
// for them instead of failing with "database is locked".
TEST(PoolTest, OpeningWaitsForAnotherConnectionsLock) {
    StorageSandbox sandbox;
    ::testing::internal::CaptureStdout();
    auto holder = open_management_connection("user_preferences");
    ASSERT_TRUE(holder) << holder.error().message;
    ASSERT_TRUE(holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT"));
    std::atomic<bool> done{false};
    std::string outcome;
    std::thread opener([&] {
        auto connection = open_management_connection("user_preferences");
        outcome = connection ? "opened" : connection.error().message;
        done = true;
    });
    std::this_thread::sleep_for(300ms);  // the opener meets the lock
    // Sampled before the lock is released; read any later, it could be true for an opener that had
    // waited correctly.
    const bool done_while_locked = done;
    // Assigning an error destroys the connection held in the result, which closes it.
    holder = fail("closed");  // releases the lock
    // The outcome is a plain string written by the opener, so it may be read only after this join.
    opener.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(done_while_locked) << outcome;
    EXPECT_EQ(outcome, "opened");
}

TEST(PoolTest, ManagementConnectionPrintsItsLineEvenWhenOpeningFails) {
    StorageSandbox sandbox;
    sandbox.credentials().set_read_fault(FakeCredentialBackend::ReadFault::StoreFailure);
    ::testing::internal::CaptureStdout();
    auto connection = open_management_connection("DB_Version");
    // The name is printed as it was passed, capitals included. Fetching the output before the
    // assertions also ends the capture if one of them stops the test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[DB-INTERNAL] Opening raw management connection for: DB_Version\n");
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message, "credential store failure: The stub received bad data. (os error 1783)");
}

}  // namespace
}  // namespace kestrune
