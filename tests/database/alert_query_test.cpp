/*
 * Checks which stored events appear as alerts, how they are grouped and how long messages are
 * shown. The fixture inserts events at a given age before a fixed kNow, and read_recent_alerts
 * then reads them against that same moment, so results do not depend on the clock. Times are
 * compared as text, which makes the exact stored form matter. The last tests cover turning SQL
 * values into text.
 */
#include "database/alerts/alert_query.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/time_text.hpp"
#include "database/alerts/event_pass_starts.hpp"
#include "database/spine/stored_text.hpp"
#include "in_memory_table.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using nlohmann::json;
using testing::EventRow;
using testing::insert_event;

// 2024-05-01T12:35:00.250Z
const system_clock::time_point kNow = sys_days{2024y / 5 / 1} + 12h + 35min + 250ms;

// The stored form of kNow minus the given time.
std::string stored_time(milliseconds before) {
    // Rounds down to the second, then adds six microsecond digits and a fixed 0 to make seven: for
    // 250 ms that is ".2500000Z".
    const auto t = kNow - before;
    const auto whole = floor<seconds>(t);
    return date_time_text(whole) + fmt::format(".{:06}0Z", floor<microseconds>(t - whole).count());
}

struct AlertQueryTest : ::testing::Test {
    Connection db = testing::open_table_in_memory("event_logs");
    int next_id = 0;

    void add(EventRow row, milliseconds before) {
        // Each row gets its own id, so equal events stay separate rows and can be counted as
        // duplicates.
        row.id = std::to_string(++next_id);
        row.time_created = stored_time(before);
        insert_event(db, row);
    }

    std::vector<AlertRow> alerts() {
        auto rows = read_recent_alerts(db, kNow);
        // A failed read marks the test as failed here and goes on with an empty list, so callers
        // need no check of their own.
        EXPECT_TRUE(rows) << rows.error().text();
        return rows.value_or(std::vector<AlertRow>{});
    }
};

TEST_F(AlertQueryTest, BoundIsFifteenSecondsBeforeInTheStoredForm) {
    // The exact bound would be 12:34:45.25, but the fraction is cut off. As text,
    // "12:34:45.2500000Z" sorts after "12:34:45", so events of the bound's own second are
    // included.
    EXPECT_EQ(alert_time_bound(kNow), "2024-05-01T12:34:45");
    EXPECT_EQ(stored_time(0ms), "2024-05-01T12:35:00.2500000Z");
}

TEST_F(AlertQueryTest, BoundReachesBackTo15SecondsBeforeThePassBeforeTheLast) {
    EventPassStarts starts;
    EXPECT_EQ(starts.before_last(), std::nullopt);
    starts.record(kNow - 50s);
    EXPECT_EQ(starts.before_last(), kNow - 50s);  // one pass so far: its own start
    starts.record(kNow - 8s);
    EXPECT_EQ(starts.before_last(), kNow - 50s);
    // 50 s before kNow is 12:34:10.25; 15 s earlier, without the fraction, is 12:33:55.
    EXPECT_EQ(alert_time_bound(kNow, starts.before_last()), "2024-05-01T12:33:55");
    // Never later than 15 s before now.
    EXPECT_EQ(alert_time_bound(kNow, kNow + 1s), "2024-05-01T12:34:45");

    // The two events lie either side of that bound: 64 s back is 12:33:56.25 and is listed, 66 s
    // back is 12:33:54.25 and is not.
    add({.event_id = 1}, 64s);
    add({.event_id = 2}, 66s);
    auto rows = read_recent_alerts(db, kNow, starts.before_last());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().event_id, "1");
}

TEST_F(AlertQueryTest, ListsTheLastFifteenSecondsOnly) {
    add({.event_id = 1}, 10s);
    add({.event_id = 2}, 20s);
    add({.event_id = 3}, 15s);      // 12:34:45.25, the bound's own second
    add({.event_id = 4}, 15400ms);  // 12:34:44.85, the second before
    add({.event_id = 5}, 24h);
    std::vector<std::string> ids;
    for (const AlertRow& row : alerts()) ids.push_back(row.event_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3"}));
}

TEST_F(AlertQueryTest, GroupsDuplicatesWithTheirFirstAndLastTimes) {
    // Inserted out of time order, so the first and last times must come from comparing the rows
    // and not from the order of insertion.
    for (auto before : {9s, 5s, 7s}) add({.event_id = 4624, .message = "same"}, before);
    add({.event_id = 4624, .message = "other"}, 1s);
    add({.event_id = 4625, .message = std::nullopt}, 2s);
    const auto rows = alerts();
    // Groups come newest first by their latest time: "other" at 1 s, 4625 at 2 s, then the three
    // equal events, whose latest is 5 s old.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(json(rows[0]), json({{"duplicates", "1"}, {"earliest_time", stored_time(1s)}, {"event_id", "4624"},
                                   {"latest_time", stored_time(1s)}, {"level_display_name", "Error"},
                                   {"log_name", "System"}, {"message", "other"}}));
    // A message stored as NULL is shown as empty text.
    EXPECT_EQ(rows[1].message, "");
    EXPECT_EQ(rows[1].event_id, "4625");
    EXPECT_EQ(rows[2].duplicates, "3");
    EXPECT_EQ(rows[2].earliest_time, stored_time(9s));
    EXPECT_EQ(rows[2].latest_time, stored_time(5s));
    // The first 15 characters show that "duplicates" leads the object and that its count is
    // written as a string, not a number.
    EXPECT_EQ(json(rows[2]).dump().substr(0, 15), R"({"duplicates":")");
}

TEST_F(AlertQueryTest, SeriousLevelsInAnyLetterCase) {
    const char* levels[] = {"Error", "ERROR", "error", "Critical", "warning", "Information", "Verbose"};
    // The message repeats the level, so no two of these events are alike, and the original
    // spelling must come back unchanged.
    for (const char* level : levels) add({.level = level, .message = level}, 3s);
    std::vector<std::string> listed;
    for (const AlertRow& row : alerts()) listed.push_back(row.level_display_name);
    // The rows share one time, so their order is not relied on; sorting by bytes puts capitals
    // before small letters.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Critical", "ERROR", "Error", "error", "warning"}));
}

TEST_F(AlertQueryTest, AtMostTheHundredNewestGroups) {
    // Ages run from 14 s for event 0 down to 6.55 s for event 149, all inside the window. Only the
    // limit can drop rows, and it must drop the oldest, events 0 to 49.
    for (int i = 0; i < 150; ++i) add({.event_id = i}, milliseconds(14000 - i * 50));
    const auto rows = alerts();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().event_id, "149");
    EXPECT_EQ(rows.back().event_id, "50");
}

TEST_F(AlertQueryTest, EmptyTableGivesNoRows) { EXPECT_TRUE(alerts().empty()); }

// Another program may store a message no page may read; the list still
// answers, showing that event by its message's beginning, cut and marked.
TEST_F(AlertQueryTest, AMessageOverTheLengthLimitShowsItsBeginning) {
    const std::string oversized = "Payload: " + std::string(1'536'000, 'x');
    add({.event_id = 1, .message = oversized}, 3s);
    add({.event_id = 1, .message = oversized}, 2s);
    // Exactly at the limit, so it must come back whole; event 4 below is one byte longer and must
    // be cut.
    add({.event_id = 2, .message = std::string(kStoredTextBytes, 'y')}, 1s);
    add({.event_id = 3, .message = "short"}, 4s);
    add({.event_id = 4, .message = std::string(kStoredTextBytes + 1, 'z')}, 5s);
    const auto rows = alerts();
    ASSERT_EQ(rows.size(), 5u);
    // The mark counts towards the limit: 9 bytes of "Payload: ", then as many x as leave room for
    // the mark.
    const std::string shown =
        "Payload: " + std::string(kStoredTextBytes - 9 - kStoredTextCutMark.size(), 'x') + " [… cut at 64 KiB]";
    EXPECT_EQ(rows[0].event_id, "2");
    EXPECT_EQ(rows[0].message, std::string(kStoredTextBytes, 'y')) << "what collection stores reads whole";
    // The two oversized events are equal in text and id, yet each is its own group with a count of
    // 1.
    EXPECT_EQ(json(rows[1]), json({{"duplicates", "1"}, {"earliest_time", stored_time(2s)}, {"event_id", "1"},
                                   {"latest_time", stored_time(2s)}, {"level_display_name", "Error"},
                                   {"log_name", "System"}, {"message", shown}}));
    EXPECT_EQ(rows[2].message, shown) << "each such event stands alone";
    EXPECT_EQ(rows[2].earliest_time, stored_time(3s));
    EXPECT_EQ(rows[3].message, "short");
    EXPECT_EQ(rows[4].message,
              std::string(kStoredTextBytes - kStoredTextCutMark.size(), 'z') + " [… cut at 64 KiB]");
}

TEST_F(AlertQueryTest, TimeConditionSearchesTheCreationTimeIndex) {
    // Asks SQLite for the plan of the real query text, so a change to the query or the index that
    // brings back a full table scan fails here. Both parameters are bound as in a normal read: the
    // time bound first, the length limit second.
    auto plan = db.prepare(std::string("EXPLAIN QUERY PLAN ") + ALERT_QUERY);
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_TRUE(plan->bind_text(1, alert_time_bound(kNow)));
    ASSERT_TRUE(plan->bind_int64(2, static_cast<std::int64_t>(kStoredTextBytes)));
    // Column 3 of a query plan row holds its readable detail.
    std::string details;
    while (plan->step().value_or(false)) details += plan->column_text(3) + "\n";
    EXPECT_NE(details.find("SEARCH event_logs USING INDEX"), std::string::npos) << details;
    // The index must be used for the time range itself, not merely to walk the rows in order.
    EXPECT_NE(details.find("(time_created>?)"), std::string::npos) << details;
}

TEST(SqlValueText, RealsInShortestDecimalWithoutExponent) {
    EXPECT_EQ(real_to_text(3.0), "3");
    EXPECT_EQ(real_to_text(0.1), "0.1");
    EXPECT_EQ(real_to_text(1e21), "1000000000000000000000");
    EXPECT_EQ(real_to_text(-2.5), "-2.5");
    // The sign of negative zero is kept here, whereas ole_date_text drops it.
    EXPECT_EQ(real_to_text(-0.0), "-0");
    EXPECT_EQ(real_to_text(std::nan("")), "NaN");
    EXPECT_EQ(real_to_text(INFINITY), "inf");
    EXPECT_EQ(real_to_text(-INFINITY), "-inf");
}

TEST(SqlValueText, EachStorageClass) {
    auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    // Literals yield one value of each storage class without a table: NULL becomes empty text, the
    // real is written out without an exponent, and the blob becomes lower-case hex.
    auto row = db->prepare("SELECT NULL, -42, 1e21, 'text', X'0AFF'");
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->step().value_or(false));
    const std::vector<std::string> expected{"", "-42", "1000000000000000000000", "text", "0aff"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sql_value_to_string(*row, i), expected[static_cast<std::size_t>(i)]);
}

}  // namespace
}  // namespace kestrune
