// The record of the times at which an event stands more than once: filled
// from the rows there when it is made, then kept by every write.
#include "database/indexes/repeated_events.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "in_memory_table.hpp"

namespace kestrune {
namespace {

// Reads the record in ascending order, so expected lists have to be written that way. An error
// while stepping ends the loop like the last row does and shows up as a shorter list.
std::vector<std::string> recorded_times(Connection& db) {
    std::vector<std::string> times;
    auto statement = db.prepare("SELECT time_created FROM event_logs_repeated_events ORDER BY 1");
    EXPECT_TRUE(statement);
    while (statement && statement->step().value_or(false)) times.push_back(statement->column_text(0));
    return times;
}

TEST(RepeatedEvents, HoldsTheTimesOfEventsAlikeInEveryGroupedColumn) {
    using testing::EventRow;
    // Expected lists name a time once, however many events share it.
    struct Case {
        const char* name;
        std::vector<EventRow> rows;  // beside the event of id "a" at the default time
        std::vector<std::string> recorded;
    };
    const std::string at = EventRow{}.time_created;
    // Events count as alike only if the time and the other grouped columns agree. Two missing
    // messages agree as well, unlike NULL = NULL in SQL, and times differing in their last digit
    // do not.
    const Case cases[] = {
        {"the event once", {}, {}},
        {"the event twice", {{.id = "b"}}, {at}},
        {"another message at the same time", {{.id = "b", .message = "Other."}}, {}},
        {"another provider at the same time", {{.id = "b", .provider = "Other"}}, {}},
        {"both without a message", {{.id = "b", .message = std::nullopt}, {.id = "c", .message = std::nullopt}}, {at}},
        {"the event again a moment later", {{.id = "b", .time_created = "2024-05-01T12:34:56.1234568Z"}}, {}},
        {"two events twice",
         {{.id = "b"}, {.id = "c", .time_created = "2024-05-02T00:00:00Z"}, {.id = "d", .time_created = "2024-05-02T00:00:00Z"}},
         {at, "2024-05-02T00:00:00Z"}},
    };
    // Runs every case both ways: with rows first, the record is filled from what is there; with
    // the record first, each insert has to keep it up to date. Both must end with the same times.
    for (const bool rows_first : {true, false}) {
        for (const Case& c : cases) {
            const std::string where = fmt::format("{}, {}", c.name, rows_first ? "written before" : "written after");
            Connection db = testing::open_table_in_memory("event_logs");
            if (!rows_first) {
                ASSERT_TRUE(create_repeated_events(db, "event_logs")) << where;
            }
            // The event that the rows of each case are compared with, so a case with one identical
            // row already makes a pair.
            testing::insert_event(db, {.id = "a"});
            for (const EventRow& row : c.rows) testing::insert_event(db, row);
            if (rows_first) {
                ASSERT_TRUE(create_repeated_events(db, "event_logs")) << where;
            }
            EXPECT_TRUE(has_repeated_events(db, "event_logs")) << where;
            EXPECT_EQ(recorded_times(db), c.recorded) << where;
        }
    }
}

TEST(RepeatedEvents, AnUpdateThatMakesTwoEventsAlikeRecordsTheirTime) {
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(create_repeated_events(db, "event_logs"));
    testing::insert_event(db, {.id = "a"});
    testing::insert_event(db, {.id = "b", .message = "Other."});
    // Both events share the time but not the message, so nothing is recorded yet.
    EXPECT_TRUE(recorded_times(db).empty());
    // The upsert of "b" again, now alike.
    testing::insert_event(db, {.id = "b"});
    // The row of "b" was replaced, not added, so this passes only if updates maintain the record
    // as inserts do.
    EXPECT_EQ(recorded_times(db), std::vector<std::string>{testing::EventRow{}.time_created});
    // Made once: asking again changes nothing.
    ASSERT_TRUE(create_repeated_events(db, "event_logs"));
    // The second call succeeds and neither doubles the recorded time nor loses it.
    EXPECT_EQ(recorded_times(db).size(), 1u);
}

TEST(RepeatedEvents, OnlyTheEventTableHasOne) {
    Connection db = testing::open_table_in_memory("service_info");
    // For a table without such a record the call still succeeds but makes nothing, so success
    // alone does not mean that a record exists. has_repeated_events tells.
    ASSERT_TRUE(create_repeated_events(db, "service_info"));
    EXPECT_FALSE(has_repeated_events(db, "service_info"));
    EXPECT_FALSE(repeated_events_record("service_info"));
}

}  // namespace
}  // namespace kestrune
