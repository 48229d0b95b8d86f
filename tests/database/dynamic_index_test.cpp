#include "database/indexes/dynamic_index.hpp"

#include <atomic>
#include <filesystem>
#include <future>
#include <string_view>

#include <gtest/gtest.h>

#include "database/indexes/dynamic_index_name.hpp"
#include "fakes/temp_dir.hpp"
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
    create_dynamic_index(db, "event_logs", index_request_from_candidates({"log_name COLLATE NOCASE", "  event_id", "count(1)"}));
    auto after = index_names(db);
    const std::string expected = dynamic_index_name("event_logs", {"log_name", "event_id"});
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), expected), after.end());
}

TEST(CreateDynamicIndex, IndexesOverTheSameColumnsAndNonColumnsCreateNothing) {
    Connection db = testing::open_table_in_memory("event_logs");
    const auto before = index_names(db);
    ::testing::internal::CaptureStdout();
    // No plain column of the table among them: the rowid (in each of its
    // spellings), expressions, a name the table does not have.
    for (const std::vector<std::string>& candidates : std::vector<std::vector<std::string>>{
             {"count(1)", "substr(message,1,256)"}, {"rowid"}, {"ROWID ASC"}, {"_rowid_", "oid"}, {"no_such_column"}})
        create_dynamic_index(db, "event_logs", index_request_from_candidates(candidates));
    // The schema already indexes these columns, under its own names.
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"time_created"}});
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"LOG_NAME"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(index_names(db), before);
}

TEST(CreateDynamicIndex, LeavesNonColumnsOutOfTheList) {
    Connection db = testing::open_table_in_memory("event_logs");
    create_dynamic_index(db, "event_logs",
                         index_request_from_candidates({"rowid", "message", "count(1)", "no_such_column", "event_id"}));
    const auto after = index_names(db);
    EXPECT_NE(std::find(after.begin(), after.end(), dynamic_index_name("event_logs", {"message", "event_id"})),
              after.end());
}

// The schema's index on substr(message,1,256) carries the name the column
// list (message) gives; an index on message itself must still come into
// being, under a name of its own.
TEST(CreateDynamicIndex, AnIndexNeverTakesTheNameOfADifferentIndex) {
    Connection db = testing::open_table_in_memory("event_logs");
    const std::string taken = dynamic_index_name("event_logs", {"message"});
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"message"}});
    auto plan = db.prepare("EXPLAIN QUERY PLAN SELECT message FROM event_logs GROUP BY message ORDER BY message");
    ASSERT_TRUE(plan);
    std::string details;
    while (plan->step().value_or(false)) details += plan->column_text(3) + "\n";
    EXPECT_NE(details.find("USING COVERING INDEX idx_event_logs_dyn_"), std::string::npos) << details;
    EXPECT_EQ(details.find(taken), std::string::npos) << details;
    EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
    // Asked again, it finds its index and builds no other.
    const auto built = index_names(db);
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"message"}});
    EXPECT_EQ(index_names(db), built);
}

// A request is served by any index that starts with its columns: the fixed
// ones in any order, the ordered ones as asked or all reversed (read
// backwards), and nothing after them when the rowid follows. Only a new
// order builds a new index.
TEST(CreateDynamicIndex, AnIndexServesEveryRequestItStartsWith) {
    Connection db = testing::open_table_in_memory("event_logs");
    const IndexRequest moved_first{{}, {"provider_name", {"time_created", true}}};
    create_dynamic_index(db, "event_logs", moved_first);
    const std::string name = dynamic_index_name("event_logs", {"provider_name", {"time_created", true}});
    {
        auto sql = db.prepare("SELECT sql FROM sqlite_master WHERE name = ?1");
        ASSERT_TRUE(sql && sql->bind_text(1, name) && sql->step().value_or(false)) << name;
        EXPECT_EQ(sql->column_text(0),
                  "CREATE INDEX \"" + name + "\" ON \"event_logs\"(\"provider_name\", \"time_created\" DESC)");
    }

    const auto built = index_names(db);
    for (const IndexRequest& served : {IndexRequest{{}, {{"provider_name", true}, "time_created"}},
                                       IndexRequest{{"PROVIDER_NAME"}, {"time_created"}},
                                       IndexRequest{{"provider_name"}, {{"time_created", true}}},
                                       IndexRequest{{}, {"provider_name"}}}) {
        create_dynamic_index(db, "event_logs", served);
        EXPECT_EQ(index_names(db), built);
    }
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"provider_name", "time_created"}});
    EXPECT_EQ(index_names(db).size(), built.size() + 1);
    // Read on in rowid order, the fixed columns need an index of their own.
    create_dynamic_index(db, "event_logs", IndexRequest{{"record_id"}, {"event_id"}});
    const auto with_record_id = index_names(db);
    create_dynamic_index(db, "event_logs", IndexRequest{{"record_id"}, {}});
    EXPECT_EQ(index_names(db), with_record_id);
    create_dynamic_index(db, "event_logs", IndexRequest{{"record_id"}, {}, true});
    EXPECT_EQ(index_names(db).size(), with_record_id.size() + 1);
    // Fixed columns come first; the first ordered one is ascending.
    create_dynamic_index(db, "event_logs", IndexRequest{{"log_name"}, {{"event_id", true}, "record_id"}});
    const auto all = index_names(db);
    EXPECT_NE(std::find(all.begin(), all.end(),
                        dynamic_index_name("event_logs", {"log_name", "event_id", {"record_id", true}})),
              all.end());
}

TEST(CreateDynamicIndex, ReportsAFailureOnStandardOutput) {
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(db.exec("PRAGMA query_only = ON"));
    ::testing::internal::CaptureStdout();
    create_dynamic_index(db, "event_logs", IndexRequest{{}, {"record_id"}});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Failed to create index " + dynamic_index_name("event_logs", {"record_id"}) +
                           ": attempt to write a readonly database\n");
}

// The look-up of a free name reads sqlite_master; when that read fails, no
// name is taken. Collection arriving right then interrupts it (as a build's
// yield does every statement after): the build stops without a word and runs
// again later. Any other failure is said as it is, not as "every name for its
// columns is taken".
struct SchemaReadFault {
    bool interrupt;  // else refused
    bool reached = false;

    static int authorize(void* self, int action, const char* table, const char*, const char*, const char*) {
        auto* fault = static_cast<SchemaReadFault*>(self);
        if (action != SQLITE_READ || table == nullptr || std::string_view(table) != "sqlite_master") return SQLITE_OK;
        fault->reached = true;
        return fault->interrupt ? SQLITE_OK : SQLITE_DENY;
    }
    static int progress(void* self) { return static_cast<SchemaReadFault*>(self)->reached ? 1 : 0; }
};

TEST(CreateDynamicIndex, ANameThatCannotBeLookedUpIsNotTaken) {
    const std::string name = dynamic_index_name("event_logs", {"record_id"});
    for (const bool interrupt : {true, false}) {
        Connection db = testing::open_table_in_memory("event_logs");
        const auto before = index_names(db);
        SchemaReadFault fault{interrupt};
        sqlite3_set_authorizer(db.handle(), &SchemaReadFault::authorize, &fault);
        sqlite3_progress_handler(db.handle(), 1, &SchemaReadFault::progress, &fault);
        ::testing::internal::CaptureStdout();
        create_dynamic_index(db, "event_logs", IndexRequest{{}, {"record_id"}});
        const std::string printed = ::testing::internal::GetCapturedStdout();
        sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        ASSERT_TRUE(fault.reached);
        EXPECT_EQ(printed, interrupt ? ""
                                     : "Failed to create index " + name +
                                           ": access to sqlite_master.name is prohibited\n");
        EXPECT_EQ(index_names(db), before) << interrupt;

        create_dynamic_index(db, "event_logs", IndexRequest{{}, {"record_id"}});
        const auto after = index_names(db);
        EXPECT_NE(std::find(after.begin(), after.end(), name), after.end()) << interrupt;
    }
}

// An index build writes all its pages to the write-ahead log; the next
// start would read that back before its first query.
TEST(CreateDynamicIndex, EmptiesTheWriteAheadLogAfterABuild) {
    testing::TempDir dir;
    const auto path = dir.path() / "event_logs.db";
    auto db = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("PRAGMA journal_mode = WAL"));
    const TableDescriptor& events = *std::find_if(table_descriptors().begin(), table_descriptors().end(),
                                                  [](const TableDescriptor& t) { return t.name == "event_logs"; });
    ASSERT_TRUE(db->exec(create_table_statement(events.name, events.columns)));
    ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                         "INSERT INTO event_logs (event_logs_id, message) SELECT i, 'message ' || i FROM n"));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_EQ(std::filesystem::file_size(path.string() + "-wal"), 0u);

    create_dynamic_index(*db, "event_logs", IndexRequest{{}, {"message"}});
    EXPECT_EQ(std::filesystem::file_size(path.string() + "-wal"), 0u);
    EXPECT_EQ(index_names(*db).size(), 2u);  // the primary key's and the new one
}

TEST(CreateDynamicIndex, KeepsTheMostRecentlyUsedWithinTheCapAndNeverASchemaIndex) {
    Connection db = testing::open_table_in_memory("event_logs");
    const auto schema = index_names(db);
    // Column orders a data grid might sort by, each an index of its own (no
    // schema index starts with any of them).
    const std::vector<std::string> columns = {"record_id",     "log_name",      "level_display_name", "provider_name",
                                              "event_logs_id", "container_log", "event_id",           "message"};
    std::vector<std::vector<IndexColumn>> orders;
    for (const auto& first : columns)
        for (const auto& second : columns)
            if (first != second) orders.push_back({first, second});
    ASSERT_GE(orders.size(), 43u);

    for (int i = 0; i < 40; ++i) create_dynamic_index(db, "Event_Logs", IndexRequest{{}, orders[i]});
    for (int i = 0; i < 5; ++i) create_dynamic_index(db, "event_logs", IndexRequest{{}, orders[i]});  // asked again
    for (int i = 40; i < 43; ++i) create_dynamic_index(db, "event_logs", IndexRequest{{}, orders[i]});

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
    IndexCreationQueue queue([&](const std::string& table, const IndexRequest& request) {
        const int now = ++running;
        most_at_once = std::max(most_at_once.load(), now);
        released.wait();
        {
            std::lock_guard lock(mutex);
            ran.push_back(table + ":" + request.ordered.front().name);
        }
        --running;
    });
    for (int i = 0; i < 3; ++i) {
        queue.submit("event_logs", {{}, {"log_name"}});
        queue.submit("event_logs", {{}, {"event_id"}});
        queue.submit("task_info", {{}, {"log_name"}});
    }
    release.set_value();
    queue.wait_until_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"event_logs:log_name", "event_logs:event_id", "task_info:log_name"}));
    EXPECT_EQ(most_at_once, 1);
    // Once done, the same job may run again (an index may have failed).
    queue.submit("event_logs", {{}, {"log_name"}});
    queue.wait_until_idle();
    EXPECT_EQ(ran.size(), 4u);
}

TEST(IndexCreationQueue, AJobThatThrowsDoesNotStopTheWorker) {
    std::atomic<int> calls = 0;
    IndexCreationQueue queue([&](const std::string& table, const IndexRequest&) {
        ++calls;
        if (table == "bad") throw std::runtime_error("boom");
    });
    queue.submit("bad", {{}, {"x"}});
    queue.submit("good", {{}, {"x"}});
    queue.wait_until_idle();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kestrune
