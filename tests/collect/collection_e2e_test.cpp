// The collection thread's jobs over a copy of the sample machine, on a clock
// that only moves when the loop sleeps.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/start_collection.hpp"
#include "core/time_text.hpp"
#include "database/alerts/alert_query.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/stored_text.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The table name selects the pool and also goes into the SQL. The default condition "1" is true
// for every row, so it counts the whole table.
std::int64_t count_rows(std::string_view table, std::string_view where = "1") {
    auto pool = get_pool(table);
    EXPECT_TRUE(pool);
    auto connection = (*pool)->get();
    EXPECT_TRUE(connection);
    auto statement = connection->get().prepare("SELECT count(*) FROM " + std::string(table) + " WHERE " +
                                               std::string(where));
    EXPECT_TRUE(statement) << statement.error().text();
    // count(*) yields one row even for an empty table, so a step without a row means the query
    // failed.
    EXPECT_TRUE(statement->step().value_or(false));
    return statement->column_int64(0);
}

// The newest Application event of the sample, renumbered.
void drop_new_event(const fs::path& machine, std::int64_t record_id) {
    // The folder must hold at least one event, and its file names must be record numbers, since
    // std::stoll throws on other names. Numbers are compared because as text 999 would sort after
    // 1000.
    const fs::path channel = machine / "events" / "Application";
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(channel))
        if (newest.empty() || std::stoll(entry.path().stem().string()) > std::stoll(newest.stem().string()))
            newest = entry.path();
    std::ifstream in(newest);
    std::stringstream text;
    text << in.rdbuf();
    // Only the record number changes; time, level and message stay those of the copied event. The
    // new file's name carries the same number as its content.
    const std::string event = std::regex_replace(text.str(), std::regex("<EventRecordID>\\d+</EventRecordID>"),
                                                 "<EventRecordID>" + std::to_string(record_id) + "</EventRecordID>");
    std::ofstream(channel / (std::to_string(record_id) + ".xml")) << event;
}

TEST(CollectionEndToEnd, FillsTheCollectedTablesAndPicksUpANewEventAtTheNextPass) {
    kestrune::testing::StorageSandbox sandbox;
    const fs::path machine = sandbox.root() / "machine";
    // The test adds an event to the machine, so it works on a copy and leaves the shared sample as
    // it is.
    fs::copy(KESTRUNE_SAMPLE_MACHINE, machine, fs::copy_options::recursive);
    kestrune::testing::ScopedEnv fixture("KESTRUNE_PLATFORM_FIXTURE", machine.string());
    ASSERT_TRUE(init_database());

    const std::int64_t new_record = 99000001;
    // Starts at the clock's zero, so the times in this test are seconds since the loop began. No
    // real time is spent sleeping.
    Clock::time_point now{};
    bool dropped = false;
    // The three functions tell the time, sleep, and say whether the loop goes on. Ending at 36 s
    // leaves room for the second pass at 35 s, which has to find the new event.
    SchedulerClock clock{[&] { return now; },
                         [&](Clock::duration d) {
                             now += d;
                             // Between the first pass (at 5 s) and the second (at 35 s).
                             if (!dropped && now >= Clock::time_point{} + 20s) {
                                 // The flag keeps later sleeps, which also end past 20 s, from
                                 // writing the file again.
                                 drop_new_event(machine, new_record);
                                 dropped = true;
                             }
                         },
                         [&] { return now < Clock::time_point{} + 36s; }};

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    collection_scheduler_loop(machine_collection_jobs(), clock);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(out, ::testing::HasSubstr("[Sweep] Completed in "));
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("error")));
    ASSERT_TRUE(dropped);
    for (const char* table : {"device_drivers", "service_info", "task_info", "startup_apps", "event_logs"})
        EXPECT_GT(count_rows(table), 0) << table;
    // The first pass ran before the file existed, so this row must come from the second. Exactly
    // one means the event was neither missed nor stored twice.
    EXPECT_EQ(count_rows("event_logs", "record_id = '" + std::to_string(new_record) + "'"), 1);
    EXPECT_GT(count_rows("event_log_channels"), 0);
}

// An event of the system's log with a data item of 1.5 MB: once collected,
// the newest-first grid and the alert list still answer, showing its
// message cut and marked.
TEST(CollectionEndToEnd, AnEventTooLargeForAPageIsStoredCutAndEveryPageReadsIt) {
    kestrune::testing::StorageSandbox sandbox;
    const fs::path machine = sandbox.root() / "machine";
    fs::copy(KESTRUNE_SAMPLE_MACHINE, machine, fs::copy_options::recursive);
    kestrune::testing::ScopedEnv fixture("KESTRUNE_PLATFORM_FIXTURE", machine.string());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(init_database());
    // Created now, so that the alert list shows it.
    const std::string created =
        date_time_text(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())) + ".0000000Z";
    // Level 2 marks an error, which together with the current time puts the event on the alert
    // list. The payload of 1,536,000 bytes is far above the 64 KiB at which stored text is cut.
    std::ofstream(machine / "events" / "Application" / "99000002.xml")
        << "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='Big'/>"
           "<EventID>1000</EventID><Level>2</Level><TimeCreated SystemTime='"
        << created
        << "'/><EventRecordID>99000002</EventRecordID><Channel>Application</Channel></System><EventData>"
           "<Data Name='Payload'>"
        << std::string(1'536'000, 'x') << "</Data></EventData></Event>";
    // The jobs are called directly, without the scheduler: one pass is enough here, and the
    // channel list is set up before it.
    const CollectionJobs jobs = machine_collection_jobs();
    ASSERT_TRUE(jobs.init_channel_list());
    ASSERT_TRUE(jobs.run_heartbeat_pass());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    // The limit covers the whole message, mark included. "Payload: " takes 9 bytes and the mark
    // 20, as its ellipsis is three bytes in UTF-8; the x's fill exactly what is left of
    // kStoredTextBytes.
    const std::string message =
        "Payload: " + std::string(kStoredTextBytes - 9 - kStoredTextCutMark.size(), 'x') + " [… cut at 64 KiB]";
    // Reads the first two pages of 25 rows. The event was created just now, so newest first puts
    // it at the front of page one; for the second page it is enough that the query succeeds.
    for (std::uint64_t offset : {0u, 25u}) {
        QueryOptions grid{"event_logs", {}, 25, offset};
        for (const char* name : {"rowid", "time_created", "log_name", "message"}) {
            ColumnSpec spec;
            // The alias equals the column name, so the row's JSON can be read by that name below.
            spec.calcColumn = name;
            spec.selectAlias = name;
            if (std::string_view(name) == "time_created") spec.orderBy = SortDirection::Desc;
            grid.columns.push_back(spec);
        }
        const auto page = run_table_query_blocking(grid);
        ASSERT_TRUE(page) << offset << ": " << page.error();
        if (offset == 0) {
            EXPECT_EQ(nlohmann::json(page->front())["message"], message);
        }
    }
    const auto alerts = run_duplicates_query();
    ASSERT_TRUE(alerts) << alerts.error().text();
    ASSERT_FALSE(alerts->empty());
    EXPECT_EQ(alerts->front().message, message);
    // Index creation that is still running must end before the sandbox, and the database in it,
    // goes away with this scope.
    wait_for_dynamic_index_creation();
}

TEST(CollectionEndToEnd, ADataFolderDeletedWhileCollectingIsSaidOnceAtTheNextPass) {
    kestrune::testing::StorageSandbox sandbox;
    const fs::path machine = sandbox.root() / "machine";
    fs::copy(KESTRUNE_SAMPLE_MACHINE, machine, fs::copy_options::recursive);
    kestrune::testing::ScopedEnv fixture("KESTRUNE_PLATFORM_FIXTURE", machine.string());
    ASSERT_TRUE(init_database());

    Clock::time_point now{};
    // With passes 30 s apart, running to 70 s gives two after the removal, at 35 s and 65 s. A
    // single pass could not show that the message is not repeated.
    SchedulerClock clock{[&] { return now; },
                         [&](Clock::duration d) {
                             // The folder goes after the first pass has stored its events, so the
                             // loss meets a collection already at work, not a failed start.
                             now += d;
                             // Between the first pass (at 5 s) and the second (at 35 s).
                             if (now == Clock::time_point{} + 20s) fs::remove_all(db_folder());
                         },
                         [&] { return now < Clock::time_point{} + 70s; }};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    collection_scheduler_loop(machine_collection_jobs(), clock);
    (void)::testing::internal::GetCapturedStdout();
    // Compares the whole of standard error, so a second copy of the line, or a message from
    // another job about the missing folder, fails the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The event-log pass failed: the data folder " + db_folder().string() + " is gone\n");
}

}  // namespace
}  // namespace kestrune
