// The data grid's page without its grouping must give exactly what the
// grouped statement gives: both forms run side by side over random tables.
#include <gtest/gtest.h>

#include <random>

#include "database/indexes/dynamic_index.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/indexes/index_candidates.hpp"
#include "database/page_query/single_row_groups.hpp"
#include "database/page_query/table_query.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using enum SortDirection;

using testing::column;

// The data grid's default page of events.
std::vector<ColumnSpec> grid_page(std::string log_name = "log_name", std::string count = "count(1)") {
    return {column("rowid", "Rowid"),
            column("time_created", "Time Created", Desc),
            column("provider_name", "Provider Name", Asc),
            column(std::move(log_name), "Log Name", Asc),
            column("level_display_name", "Event Level", Asc),
            column("event_id", "Event ID", Asc),
            column("message", "Message", Asc),
            column(std::move(count), "RowCount", Desc)};
}

// Whether the answer came from the single-row-groups statement.
bool without_grouping(const TableQueryStatement& statement) { return statement.sql.starts_with("WITH "); }

// Rows whose columns draw from a few values each, NULL among them, so that
// the sort meets ties everywhere; `distinct_messages` decides whether whole
// rows repeat.
void fill_randomly(Connection& db, std::mt19937& random, int rows, bool distinct_messages) {
    auto pick = [&](std::vector<json> values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    };
    auto insert = db.prepare(
        "INSERT INTO event_logs (event_logs_id, time_created, provider_name, log_name, level_display_name, event_id, "
        "message) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ASSERT_TRUE(insert);
    for (int i = 0; i < rows; ++i) {
        const json values[] = {
            "id-" + std::to_string(i),
            pick({nullptr, "2024-05-01T10:00:00.0000000Z", "2024-05-01T10:00:01.0000000Z", 3}),
            pick({nullptr, "Service Control Manager", "EventLog"}),
            pick({nullptr, "System", "system", "Application"}),
            pick({"Error", "Warning"}),
            pick({nullptr, 7000, 7001, 7000.5}),
            distinct_messages ? json("message " + std::to_string(i)) : pick({nullptr, "stopped", "started"}),
        };
        for (int column = 0; column < 7; ++column) ASSERT_TRUE(insert->bind_json(column + 1, values[column]));
        ASSERT_TRUE(insert->step());
        insert->reset();
    }
}

TEST(SingleRowGroupsTest, GivesTheGroupedRowsTypesAndOrderOverRandomTables) {
    struct Case {
        const char* name;
        bool distinct_messages;
        std::vector<ColumnSpec> columns;
        bool expect_without_grouping;  // on tables whose rows never repeat
    };
    const Case cases[] = {
        {"the default page", true, grid_page(), true},
        {"count(*)", true, grid_page("log_name", "count(*)"), true},
        // "System" and "system" are one group here, which the check must
        // see when whole rows repeat.
        {"a collation that merges rows", true, grid_page("log_name COLLATE NOCASE"), true},
        {"a filter", true,
         [] {
             auto columns = grid_page();
             columns[2].filters = std::vector<ColumnFilter>{{FilterOperator::NotEqual, "EventLog"}};
             return columns;
         }(),
         true},
    };
    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{25, 0}, {5, 7}, {1, 0}, {0, 0}, {1000, 0}, {10, 115}};

    int without = 0;
    for (const Case& c : cases) {
        for (bool distinct_messages : {c.distinct_messages, false}) {
            for (unsigned seed = 1; seed <= 10; ++seed) {
                Connection db = testing::open_table_in_memory("event_logs");
                std::mt19937 random(seed);
                fill_randomly(db, random, 120, distinct_messages);
                for (const auto& [limit, offset] : pages) {
                    const QueryOptions options{"event_logs", c.columns, limit, offset};
                    const auto grouped_statement = build_table_query_statement(options, "event_logs");
                    ASSERT_TRUE(grouped_statement);
                    const auto grouped = execute_table_query(db, *grouped_statement, "event_logs");
                    const auto answer = answer_table_query(db, options, "event_logs");
                    ASSERT_TRUE(grouped && answer) << c.name;
                    const std::string where = fmt::format("{}, seed {}, {} rows from {}{}", c.name, seed, limit,
                                                          offset, distinct_messages ? "" : ", repeated rows");
                    EXPECT_EQ(json(answer->rows).dump(), json(*grouped).dump()) << where;
                    if (without_grouping(answer->statement)) ++without;
                    if (distinct_messages && limit > 0) {
                        EXPECT_EQ(without_grouping(answer->statement), c.expect_without_grouping) << where;
                    }
                }
            }
        }
    }
    EXPECT_GT(without, 0);
}

TEST(SingleRowGroupsTest, AGroupThatGoesOnPastThePageKeepsTheGrouping) {
    Connection db = testing::open_table_in_memory("event_logs");
    for (int i = 0; i < 4; ++i)
        testing::insert_event(db, {.id = std::to_string(i), .time_created = fmt::format("2024-05-01T10:00:0{}Z", i)});
    // The third row in sort order once more.
    testing::insert_event(db, {.id = "again", .time_created = "2024-05-01T10:00:01Z"});
    struct Case {
        std::uint64_t limit;
        bool without_grouping;
        json last_count;
    };
    for (const Case& c : {Case{2, true, 1}, Case{3, false, 2}}) {
        const auto answer = answer_table_query(db, {"event_logs", grid_page(), c.limit, 0}, "event_logs");
        ASSERT_TRUE(answer) << answer.error().text();
        EXPECT_EQ(without_grouping(answer->statement), c.without_grouping) << c.limit;
        EXPECT_EQ(answer->rows.back()["RowCount"], c.last_count) << c.limit;
    }
}

TEST(SingleRowGroupsTest, RowsThatTheGroupingTakesAsEqualKeepTheGrouping) {
    struct Case {
        const char* name;
        testing::EventRow other;
        std::string log_name;
        bool without_grouping;
    };
    const Case cases[] = {
        {"another log name", {.id = "b", .log_name = "Application"}, "log_name", true},
        {"case apart, compared exactly", {.id = "b", .log_name = "system"}, "log_name", true},
        {"case apart, compared without case", {.id = "b", .log_name = "system"}, "log_name COLLATE NOCASE", false},
        {"both without a message", {.id = "b", .message = std::nullopt}, "log_name", false},
    };
    for (const Case& c : cases) {
        Connection db = testing::open_table_in_memory("event_logs");
        testing::insert_event(db, {.id = "a", .message = c.other.message});
        testing::insert_event(db, c.other);
        const QueryOptions options{"event_logs", grid_page(c.log_name), 25, 0};
        const auto answer = answer_table_query(db, options, "event_logs");
        const auto grouped = execute_table_query(db, *build_table_query_statement(options, "event_logs"), "event_logs");
        ASSERT_TRUE(answer && grouped) << c.name;
        EXPECT_EQ(without_grouping(answer->statement), c.without_grouping) << c.name;
        EXPECT_EQ(json(answer->rows), json(*grouped)) << c.name;
    }
}

TEST(SingleRowGroupsTest, OtherQueriesKeepTheirStatement) {
    const auto with = [](std::vector<ColumnSpec> columns, auto change) {
        change(columns);
        return columns;
    };
    const std::pair<const char*, std::vector<ColumnSpec>> cases[] = {
        {"a value list", {column("provider_name", "Provider Name", Asc), column("count(1)", "RowCount", Desc)}},
        {"a chart", {column("log_name", "Log"), column("count(1)", "rowcount")}},
        {"the rowids", {column("rowid", "Rowid", Asc)}},
        {"no rowid", with(grid_page(), [](auto& c) { c.erase(c.begin()); })},
        {"a sort by the rowid", with(grid_page(), [](auto& c) { c[0].orderBy = Asc; })},
        {"an expression of the rowid", with(grid_page(), [](auto& c) { c[0].calcColumn = "rowid + 1"; })},
        {"another aggregate", with(grid_page(), [](auto& c) { c.push_back(column("max(event_id)", "Most")); })},
        {"a filter on the count",
         with(grid_page(), [](auto& c) { c[7].filters = std::vector<ColumnFilter>{{FilterOperator::Equal, 1}}; })},
        {"the count sorted first", with(grid_page(), [](auto& c) { std::swap(c[1], c[7]); })},
        {"an alias of the statement's own", with(grid_page(), [](auto& c) { c[2].selectAlias = "Kestrune Page"; })},
        {"aliases apart only in case", with(grid_page(), [](auto& c) { c[2].selectAlias = "MESSAGE"; })},
    };
    Connection db = testing::open_table_in_memory("event_logs");
    const TableFacts facts = read_table_facts(db, "event_logs");
    for (const auto& [name, columns] : cases)
        EXPECT_FALSE(build_single_row_groups({"event_logs", columns, 25, 0}, "event_logs", facts)) << name;
}

}  // namespace
}  // namespace kestrune
