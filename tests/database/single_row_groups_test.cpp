// The data grid's page without its grouping must give exactly what the
// grouped statement gives: both forms run side by side over random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "database/indexes/dynamic_index.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/indexes/index_candidates.hpp"
#include "database/page_query/single_row_groups.hpp"
#include "database/page_query/table_query.hpp"
#include "database/page_query/table_query_index.hpp"
#include "database/spine/sqlcipher.hpp"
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

// Rows whose columns draw from a few values each, NULL and empty texts among
// them, numbers and texts in one column, so that the sort meets ties
// everywhere; `distinct_messages` decides whether whole rows repeat.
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
            pick({nullptr, "Service Control Manager", "EventLog", ""}),
            // 7 and 10 become the texts "7" and "10" in this text column.
            pick({nullptr, "System", "system", "Application", "", 7, 10}),
            pick({"Error", "Warning"}),
            pick({nullptr, 7000, 7001, 7000.5}),
            distinct_messages ? json("message " + std::to_string(i)) : pick({nullptr, "stopped", "started", ""}),
        };
        for (int column = 0; column < 7; ++column) ASSERT_TRUE(insert->bind_json(column + 1, values[column]));
        ASSERT_TRUE(insert->step());
        insert->reset();
    }
}

ColumnFilter equal(json value) { return {FilterOperator::Equal, std::move(value)}; }

// What the data view's popups do to the grid's page.
struct Interaction {
    const char* name;
    std::function<void(std::vector<ColumnSpec>&)> change;
    bool rewritten;  // answered without grouping on some table whose rows never repeat
};

void move_first(std::vector<ColumnSpec>& columns, std::size_t from) {
    std::rotate(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(from),
                columns.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

const Interaction kInteractions[] = {
    {"the default page", [](auto&) {}, true},
    {"count(*)", [](auto& c) { c[7].calcColumn = "count(*)"; }, true},
    // "System" and "system" are one group here, which the check must see
    // when whole rows repeat.
    {"a collation that merges rows", [](auto& c) { c[3].calcColumn = "log_name COLLATE NOCASE"; }, true},
    {"a filter other than a tick", [](auto& c) { c[2].filters = {{FilterOperator::NotEqual, "EventLog"}}; }, true},
    {"one ticked value", [](auto& c) { c[2].filters = {equal("EventLog")}; }, true},
    {"the ticked NULL", [](auto& c) { c[2].filters = {equal(nullptr)}; }, true},
    {"several ticked values", [](auto& c) { c[2].filters = {equal("EventLog"), equal(nullptr), equal("Service Control Manager")}; },
     true},
    // 7000 and "7000" pick the same rows of an integer column: read twice, listed once.
    {"one value ticked twice", [](auto& c) { c[5].filters = {equal(7000), equal("7000"), equal(7000.5)}; }, true},
    {"ticked values in two columns",
     [](auto& c) {
         c[2].filters = {equal("EventLog")};
         c[3].filters = {equal("System"), equal("Application")};
     },
     true},
    {"a ticked value and a pattern",
     [](auto& c) {
         c[2].filters = {equal("EventLog")};
         c[6].filters = {{FilterOperator::Like, "%1%"}};
     },
     true},
    {"a descending sort", [](auto& c) { c[2].orderBy = Desc; }, true},
    {"the time's sort cleared", [](auto& c) { c[1].orderBy.reset(); }, true},
    {"the time's sort cleared, the provider descending",
     [](auto& c) {
         c[1].orderBy.reset();
         c[2].orderBy = Desc;
     },
     true},
    {"the time's and the count's sorts cleared",
     [](auto& c) {
         c[1].orderBy.reset();
         c[7].orderBy.reset();
     },
     true},
    {"the time's and the message's sorts cleared",
     [](auto& c) {
         c[1].orderBy.reset();
         c[6].orderBy.reset();
     },
     true},
    {"only the provider sorted",
     [](auto& c) {
         for (std::size_t i : {1, 3, 4, 5, 6}) c[i].orderBy.reset();
     },
     true},
    {"the time's sort cleared and a time ticked",
     [](auto& c) {
         c[1].orderBy.reset();
         c[1].filters = {equal(3)};
     },
     true},
    {"the provider moved first", [](auto& c) { move_first(c, 2); }, true},
    {"the message moved first", [](auto& c) { move_first(c, 6); }, true},
    {"the count moved before the log name", [](auto& c) { std::rotate(c.begin() + 3, c.begin() + 7, c.end()); },
     true},
    {"the count ascending", [](auto& c) { c[7].orderBy = Asc; }, true},
    {"the count moved first", [](auto& c) { move_first(c, 7); }, false},
    // The popup's sort of the first column: the rowid orders every group.
    {"the rowid ascending", [](auto& c) { c[0].orderBy = Asc; }, true},
    {"the rowid descending", [](auto& c) { c[0].orderBy = Desc; }, true},
    {"the rowid sorted, one ticked value",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[2].filters = {equal("EventLog")};
     },
     true},
    {"the rowid sorted, several ticked values",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[2].filters = {equal("EventLog"), equal(nullptr), equal("Service Control Manager")};
     },
     true},
    {"the rowid sorted, ticked values in two columns",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[2].filters = {equal("EventLog")};
         c[3].filters = {equal("System"), equal("Application")};
     },
     true},
    {"the rowid sorted, a filter other than a tick",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[2].filters = {{FilterOperator::NotEqual, "EventLog"}};
     },
     true},
    // A row's twin beyond the filter is in no group.
    {"the rowid sorted and filtered",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[0].filters = {{FilterOperator::Less, 60}};
     },
     true},
    {"the rowid sorted, a time ticked",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[1].filters = {equal(3)};
     },
     true},
};

// The indexes the table may hold, each state adding to the one before: the
// schema's only, the one the query asks for, one over the grouped columns
// in their order (which SQLite may group by), and one over them with the
// time descending.
std::vector<IndexRequest> index_states(Connection& db, const QueryOptions& options) {
    const auto statement = build_table_query_statement(options, "event_logs");
    IndexRequest grouped = index_request_from_candidates(statement->index_candidates);
    IndexRequest descending = grouped;
    for (IndexColumn& column : descending.ordered)
        if (column.name == "time_created") column.descending = true;
    return {{}, table_query_index(options, "event_logs", read_table_facts(db, "event_logs")), grouped, descending};
}

TEST(SingleRowGroupsTest, GivesTheGroupedStatementsRowsForEveryInteraction) {
    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{25, 0}, {5, 7},     {1, 0},  {0, 0},
                                                             {1000, 0}, {10, 115}, {3, 200}};
    for (const Interaction& interaction : kInteractions) {
        std::vector<ColumnSpec> columns = grid_page();
        interaction.change(columns);
        int without = 0;
        for (bool distinct_messages : {true, false}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                Connection db = testing::open_table_in_memory("event_logs");
                std::mt19937 random(seed);
                fill_randomly(db, random, 120, distinct_messages);
                const std::vector<IndexRequest> states = index_states(db, {"event_logs", columns, 25, 0});
                for (std::size_t state = 0; state < states.size(); ++state) {
                    create_dynamic_index(db, "event_logs", states[state]);
                    for (const auto& [limit, offset] : pages) {
                        const QueryOptions options{"event_logs", columns, limit, offset};
                        const auto grouped_statement = build_table_query_statement(options, "event_logs");
                        ASSERT_TRUE(grouped_statement);
                        const auto grouped = execute_table_query(db, *grouped_statement, "event_logs");
                        const auto answer = answer_table_query(db, options, "event_logs");
                        const std::string where =
                            fmt::format("{}, seed {}, index state {}, {} rows from {}{}", interaction.name, seed,
                                        state, limit, offset, distinct_messages ? "" : ", repeated rows");
                        ASSERT_TRUE(grouped) << where << ": " << grouped.error().text();
                        ASSERT_TRUE(answer) << where << ": " << answer.error().text();
                        EXPECT_EQ(json(answer->rows).dump(), json(*grouped).dump()) << where;
                        if (without_grouping(answer->statement)) ++without;
                    }
                }
            }
        }
        EXPECT_EQ(without > 0, interaction.rewritten) << interaction.name;
    }
}

// The engine's steps in one run of the statement that answers the query.
std::int64_t steps_of_answer(Connection& db, const QueryOptions& options) {
    auto answer = answer_table_query(db, options, "event_logs");
    EXPECT_TRUE(answer) << answer.error().text();
    if (!answer) return -1;
    {
        auto statement = db.prepare_cached(answer->statement.sql);
        sqlite3_stmt_status(statement->handle(), SQLITE_STMTSTATUS_VM_STEP, 1);
    }
    answer = answer_table_query(db, options, "event_logs");
    EXPECT_TRUE(without_grouping(answer->statement)) << answer->statement.sql;
    auto statement = db.prepare_cached(answer->statement.sql);
    return sqlite3_stmt_status(statement->handle(), SQLITE_STMTSTATUS_VM_STEP, 0);
}

// Once the index a page asks for is there, the page reads about the rows it
// shows: a few thousand engine steps, where reading the rows one filter picks
// (2,000 at least here) takes several per row.
TEST(SingleRowGroupsTest, ReadsAboutTheRowsItShowsOnceItsIndexIsBuilt) {
    constexpr int kRows = 40'000;
    constexpr std::int64_t kFewSteps = 10'000;
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(db.exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO event_logs (event_logs_id, time_created, provider_name, log_name, level_display_name, event_id, "
        "message) SELECT i, printf('2024-05-01T%08d', i), 'provider ' || (i % 8), 'log ' || (i % 5), "
        "'level ' || (i % 3), i % 100, 'message ' || (i * 7919 % {}) FROM n",
        kRows, kRows)));
    const auto values_of_this_table = [](std::vector<ColumnSpec>& columns) {
        for (ColumnSpec& column : columns) {
            if (!column.filters) continue;
            for (ColumnFilter& filter : *column.filters) {
                if (filter.value == "EventLog") filter.value = "provider 3";
                if (filter.value == "Service Control Manager") filter.value = "provider 5";
                if (filter.value == "System") filter.value = "log 1";
                if (filter.value == "Application") filter.value = "log 2";
            }
        }
    };
    {
        std::vector<ColumnSpec> ticked = grid_page();
        ticked[2].filters = {equal("provider 3")};
        EXPECT_GT(steps_of_answer(db, {"event_logs", ticked, 25, 0}), kFewSteps) << "before its index";
    }
    for (const Interaction& interaction : kInteractions) {
        // Where the count orders the rows of one provider, every group of it
        // must be counted; a ticked NULL and numbers match no row here.
        const std::string_view name = interaction.name;
        if (!interaction.rewritten || name == "only the provider sorted" || name == "the ticked NULL" ||
            name == "one value ticked twice" || name == "the time's sort cleared and a time ticked" ||
            name == "the rowid sorted, a time ticked")
            continue;
        std::vector<ColumnSpec> columns = grid_page();
        interaction.change(columns);
        values_of_this_table(columns);
        const QueryOptions options{"event_logs", columns, 25, 0};
        create_dynamic_index(db, "event_logs", table_query_index(options, "event_logs", read_table_facts(db, "event_logs")));
        const std::int64_t steps = steps_of_answer(db, options);
        EXPECT_LT(steps, kFewSteps) << interaction.name;
    }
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
    // The index asked for is the one of the statement that read the page:
    // the grouped statement reads every row, in its grouping through one.
    const auto request_text = [](const IndexRequest& index) {
        return fmt::format("{} | {} | {}", fmt::join(index.equal, ","), index_column_list(index.ordered),
                           index.then_rowid);
    };
    const QueryOptions page{"event_logs", grid_page(), 25, 0};
    ASSERT_NE(request_text(table_query_index(page, "event_logs", read_table_facts(db, "event_logs"))),
              request_text(table_statement_index(page, "event_logs")));
    for (const Case& c : {Case{2, true, 1}, Case{3, false, 2}}) {
        const QueryOptions options{"event_logs", grid_page(), c.limit, 0};
        IndexRequest index;
        const auto answer = answer_table_query(db, options, "event_logs", nullptr, &index);
        ASSERT_TRUE(answer) << answer.error().text();
        EXPECT_EQ(without_grouping(answer->statement), c.without_grouping) << c.limit;
        EXPECT_EQ(answer->rows.back()["RowCount"], c.last_count) << c.limit;
        const IndexRequest asked = c.without_grouping
                                       ? table_query_index(options, "event_logs", read_table_facts(db, "event_logs"))
                                       : table_statement_index(options, "event_logs");
        EXPECT_EQ(request_text(index), request_text(asked)) << c.limit;
    }
}

// Sorted by the rowid, the group of a row read that holds another row may
// report that row's rowid, beyond the rows read: wherever such a row is among
// them (before the page, on it, at its edge), the grouping answers.
TEST(SingleRowGroupsTest, ATwinOfARowReadInRowidOrderKeepsTheGrouping) {
    Connection db = testing::open_table_in_memory("event_logs");
    for (int i = 0; i < 4; ++i)
        testing::insert_event(db, {.id = std::to_string(i), .time_created = fmt::format("2024-05-01T10:00:0{}Z", i)});
    // Rowid 5: the row of rowid 2 once more.
    testing::insert_event(db, {.id = "again", .time_created = "2024-05-01T10:00:01Z"});
    struct Case {
        const char* name;
        SortDirection direction;
        std::uint64_t limit, offset;
        std::vector<ColumnFilter> rowid_filters;
        bool without_grouping;
    };
    const Case cases[] = {
        {"no twin read", Asc, 1, 0, {}, true},
        {"a twin's row last on the page", Asc, 2, 0, {}, false},
        {"a twin's row before the page", Asc, 1, 2, {}, false},
        {"a twin first in descending order", Desc, 1, 0, {}, false},
        {"the twin beyond the filter", Asc, 25, 0, {{FilterOperator::Less, 5}}, true},
        {"a page past the end", Asc, 2, 10, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<ColumnSpec> columns = grid_page();
        columns[0].orderBy = c.direction;
        columns[0].filters = c.rowid_filters;
        const QueryOptions options{"event_logs", columns, c.limit, c.offset};
        const auto answer = answer_table_query(db, options, "event_logs");
        const auto grouped = execute_table_query(db, *build_table_query_statement(options, "event_logs"), "event_logs");
        ASSERT_TRUE(answer && grouped) << c.name;
        EXPECT_EQ(without_grouping(answer->statement), c.without_grouping) << c.name;
        EXPECT_EQ(json(answer->rows), json(*grouped)) << c.name;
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
    // In the page's order, and in rowid order, where the twin is looked up.
    for (const std::optional<SortDirection> rowid_order : {std::optional<SortDirection>(), std::optional(Asc)}) {
        for (const Case& c : cases) {
            const std::string where = fmt::format("{}{}", c.name, rowid_order ? ", by the rowid" : "");
            Connection db = testing::open_table_in_memory("event_logs");
            testing::insert_event(db, {.id = "a", .message = c.other.message});
            testing::insert_event(db, c.other);
            std::vector<ColumnSpec> columns = grid_page(c.log_name);
            columns[0].orderBy = rowid_order;
            const QueryOptions options{"event_logs", columns, 25, 0};
            const auto answer = answer_table_query(db, options, "event_logs");
            const auto grouped =
                execute_table_query(db, *build_table_query_statement(options, "event_logs"), "event_logs");
            ASSERT_TRUE(answer && grouped) << where;
            EXPECT_EQ(without_grouping(answer->statement), c.without_grouping) << where;
            EXPECT_EQ(json(answer->rows), json(*grouped)) << where;
        }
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
        {"the rowid sorted behind the time",
         with(grid_page(), [](auto& c) {
             c[0].orderBy = Asc;
             std::swap(c[0], c[1]);
         })},
        // No column that tells rows apart to look a row's twins up by.
        {"the rowid sorted without the time",
         with(grid_page(), [](auto& c) {
             c[0].orderBy = Asc;
             c.erase(c.begin() + 1);
         })},
        // The grouped statement's sort takes these names as the other column's.
        {"the rowid's name another column's alias",
         with(grid_page(), [](auto& c) {
             c[0].orderBy = Asc;
             c[2].selectAlias = "ROWID";
         })},
        {"a sorted column's name another column's alias",
         with(grid_page(), [](auto& c) {
             c[1].calcColumn = "(\"time_created\")";
             c[2].selectAlias = "Time_Created";
         })},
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

    // Without an index to look it up by, the time tells rows apart in vain.
    TableFacts without_time_index = facts;
    std::erase_if(without_time_index.indexes,
                  [](const TableIndex& index) { return index.keys.front().name == "time_created"; });
    std::vector<ColumnSpec> by_rowid = grid_page();
    by_rowid[0].orderBy = Asc;
    EXPECT_TRUE(build_single_row_groups({"event_logs", by_rowid, 25, 0}, "event_logs", facts));
    EXPECT_FALSE(build_single_row_groups({"event_logs", by_rowid, 25, 0}, "event_logs", without_time_index));
}

}  // namespace
}  // namespace kestrune
