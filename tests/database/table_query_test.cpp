/*
 * Runs built statements against a small in-memory event_logs table and checks the rows that come
 * back as JSON. The fixture's query() passes the options to build_table_query_statement and the
 * result to execute_table_query, so an error from either step reaches the test in the same form.
 * GoogleTest makes a new fixture for each test, so rows and cached statements do not carry over.
 * The last test needs no database and checks only the text of the slow query line.
 */
#include "database/page_query/table_query.hpp"

#include <gtest/gtest.h>

#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::EventRow;
using testing::insert_event;

using testing::column;

struct TableQueryTest : ::testing::Test {
    Connection db = testing::open_table_in_memory("event_logs");

    // The expected ids below depend on these four rows. Rows 2 and 3 share event_id 2, and the
    // messages of rows 3 and 4 are compact JSON texts that array and object filters can equal.
    // Rows 1 and 2 keep the default message of insert_event.
    void SetUp() override {
        insert_event(db, {.id = "1", .log_name = "System", .event_id = 1});
        insert_event(db, {.id = "2", .log_name = "System", .event_id = 2});
        insert_event(db, {.id = "3", .log_name = "Application", .event_id = 2, .message = "[1,2]"});
        insert_event(db, {.id = "4", .log_name = "Security", .event_id = 3, .message = R"({"a":2,"b":1})"});
    }

    // The statement is built anew on each call, while the connection stays the same for the whole
    // test; the test of statement reuse relies on that.
    Result<std::vector<TableRow>> query(std::vector<ColumnSpec> columns, std::uint64_t limit = 25,
                                        std::uint64_t offset = 0) {
        const auto statement = build_table_query_statement({"event_logs", std::move(columns), limit, offset},
                                                           "event_logs");
        if (!statement) return fail(statement.error());
        return execute_table_query(db, *statement, "event_logs");
    }
};

// The filters leave out the Security row. The other three fall into two groups, Application with 1
// and System with 2, and the sort by name comes before the sort by count.
TEST_F(TableQueryTest, WorkedExampleGroupsAndCounts) {
    const auto rows = query({column("log_name", "Log", SortDirection::Asc,
                                    {{FilterOperator::Equal, "System"}, {FilterOperator::Equal, "Application"}}),
                             column("count(1)", "RowCount", SortDirection::Desc)});
    ASSERT_TRUE(rows) << rows.error().text();
    EXPECT_EQ(json(*rows), json::parse(R"([{"Log":"Application","RowCount":1},{"Log":"System","RowCount":2}])"));
}

// This is the SELECT * form, so the keys come from the result's own columns and not from aliases.
// Comparing vectors checks the order of the keys too.
TEST_F(TableQueryTest, NoColumnsGivesTheTablesOwnColumnNames) {
    const auto rows = query({}, 1);
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : rows->front().items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"container_log", "event_id", "event_logs_id", "level_display_name",
                                              "log_name", "message", "provider_name", "record_id", "time_created"}));
}

TEST_F(TableQueryTest, FiltersBindEveryJsonKind) {
    struct Case {
        const char* calc;
        json value;
        std::vector<std::string> ids;
    };
    // A boolean is bound as a number: true finds the one row with event_id 1, and false finds none
    // because no row has 0. SQLite compares integers and reals by value, so 2.0 finds both rows
    // with event_id 2.
    const Case cases[] = {
        {"event_id", nullptr, {}},                       // "= NULL" matches nothing
        {"event_id", true, {"1"}},                       // 1
        {"event_id", false, {}},                         // 0
        {"event_id", 3, {"4"}},
        {"event_id", 2.0, {"2", "3"}},
        {"event_id", 18446744073709551615ULL, {}},       // a real, equal to no stored id
        {"message", "[1,2]", {"3"}},
        {"message", json::array({1, 2}), {"3"}},         // compact JSON text
        {"message", json::parse(R"({"b":1,"a":2})"), {"4"}},  // keys sorted
    };
    // The id column is selected as well, so grouping keeps one row per event: the filter 2 gives
    // ids 2 and 3, not one merged row. Its ascending sort makes the order of the ids predictable.
    for (const Case& c : cases) {
        const auto rows = query({column("event_logs_id", "Id", SortDirection::Asc),
                                 column(c.calc, "Filtered", std::nullopt, {{FilterOperator::Equal, c.value}})});
        ASSERT_TRUE(rows) << c.value.dump() << ": " << rows.error().text();
        std::vector<std::string> ids;
        for (const TableRow& row : *rows) ids.push_back(row["Id"]);
        EXPECT_EQ(ids, c.ids) << c.value.dump();
    }
}

// The pages' text filters call SQLite's like(), which the query authorizer
// has to let through.
TEST_F(TableQueryTest, LikeFiltersMatchPatterns) {
    struct Case {
        FilterOperator op;
        const char* pattern;
        std::vector<std::string> ids;
    };
    // In the last pattern the brackets are ordinary characters to SQLite's LIKE and each
    // underscore stands for exactly one character, so [1,2] matches and the longer object text of
    // row 4 does not.
    const Case cases[] = {
        {FilterOperator::Like, "%SERVICE%", {"1", "2"}},  // ASCII case is ignored
        {FilterOperator::NotLike, "%service%", {"3", "4"}},
        {FilterOperator::Like, "[_,_]", {"3"}},
    };
    for (const Case& c : cases) {
        const auto rows = query({column("event_logs_id", "Id", SortDirection::Asc),
                                 column("message", "Message", std::nullopt, {{c.op, c.pattern}})});
        ASSERT_TRUE(rows) << c.pattern << ": " << rows.error().text();
        std::vector<std::string> ids;
        for (const TableRow& row : *rows) ids.push_back(row["Id"]);
        EXPECT_EQ(ids, c.ids) << c.pattern;
    }
}

TEST_F(TableQueryTest, RowValuesFollowTheConversionRules) {
    // Event 5 is the only one with event_id 9, which the last column filters on, so exactly one
    // row comes back. Its message holds the byte FF, which is not valid UTF-8.
    insert_event(db, {.id = "5", .event_id = 9, .message = std::string("bad \xFF byte")});
    const auto rows = query({column("X'0AFF'", "Blob"), column("9e999", "Inf"), column("-9e999", "NegInf"),
                             column("1.5", "Real"), column("message", "Text"), column("NULL", "Null"),
                             column("event_id", "same"), column("log_name", "same"),
                             column("event_id", "say \"hi\"", std::nullopt, {{FilterOperator::Equal, 9}})});
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 1u);
    // Blobs become lower-case hex, and the infinities that 9e999 and -9e999 overflow to become
    // null, since JSON has no infinity. The bad byte becomes U+FFFD. Of the two columns named
    // same, the later one, log_name, wins.
    EXPECT_EQ(rows->front(), json::parse(R"({"Blob":"0aff","Inf":null,"NegInf":null,"Real":1.5,
        "Text":"bad \ufffd byte","Null":null,"same":"System","say \"hi\"":9})"));
    // By default dump() throws on invalid UTF-8, so this call also depends on the bad byte having
    // been replaced.
    EXPECT_EQ(rows->front().dump().substr(0, 7), R"({"Blob")");
}

// The filter goes into WHERE, which SQLite evaluates before grouping and where it accepts no
// aggregate. The builder lets it through, and SQLite's own message arrives without a prefix.
TEST_F(TableQueryTest, AggregateFilterIsTheDatabasesError) {
    const auto rows = query({column("count(1)", "RowCount", std::nullopt, {{FilterOperator::Greater, 1}})});
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text(), "misuse of aggregate: count()");
}

TEST_F(TableQueryTest, HugeLimitReadsAllAndHugeOffsetSkipsAll) {
    const auto all = query({column("event_logs_id", "Id")}, UINT64_MAX, 0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 4u);
    // Cast to a signed integer without clamping, this offset would be -1, which SQLite treats as
    // 0, and all four rows would come back.
    const auto none = query({column("event_logs_id", "Id")}, 25, UINT64_MAX);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(TableQueryTest, RecurringQueryReusesItsPreparedStatement) {
    ASSERT_TRUE(query({column("log_name", "Log", std::nullopt, {{FilterOperator::Equal, "System"}})}));
    // Counted after the first query, so its statement is already included. The second query
    // differs only in a bound value, has the same SQL text and must add no entry.
    const std::size_t cached = db.cached_statements();
    const auto rows = query({column("log_name", "Log", std::nullopt, {{FilterOperator::Equal, "Security"}})});
    ASSERT_TRUE(rows);
    EXPECT_EQ(json(*rows), json::parse(R"([{"Log":"Security"}])"));
    EXPECT_EQ(db.cached_statements(), cached);
}

// Exactly 1.0 s still gives no line, as the bound itself is not slow. 1.50012 s is printed as
// 1.5001s, and the table name appears in the spelling it was passed in.
TEST(SlowQueryLine, OnlyAboveOneSecondWithFourDecimals) {
    using std::chrono::duration;
    EXPECT_EQ(slow_query_line(25, duration<double>(1.0), "event_logs"), std::nullopt);
    EXPECT_EQ(slow_query_line(25, duration<double>(0.2), "event_logs"), std::nullopt);
    EXPECT_EQ(slow_query_line(25, duration<double>(1.50012), "Event_Logs"),
              "[DB-Slow] 25 rows (1.5001s) | Table: Event_Logs");
}

}  // namespace
}  // namespace kestrune
