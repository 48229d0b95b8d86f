// Every plan of the data grid's page must give exactly what the grouped
// statement gives: both run side by side over random tables, whose rows
// repeat events as real logs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "database/indexes/dynamic_index.hpp"
#include "database/indexes/index_candidates.hpp"
#include "database/indexes/repeated_events.hpp"
#include "database/page_query/page_planner.hpp"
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

// The tables the cases run on.
enum class Rows {
    Distinct,  // a few values in each column, but no two rows alike
    Repeated,  // a few values in each column, so that most rows have twins
    Twins,     // times nearly all apart, and one row in eight a copy of another
    Skewed,    // as Twins, with nine rows in ten from one provider
};

std::string_view rows_name(Rows rows) {
    switch (rows) {
        case Rows::Distinct: return "distinct rows";
        case Rows::Repeated: return "repeated rows";
        case Rows::Twins: return "twins";
        case Rows::Skewed: return "twins, one provider";
    }
    return "";
}

// Rows whose columns draw from a few values each, NULL and empty texts among
// them, numbers and texts in one column, so that the sort meets ties
// everywhere.
class RandomEvents {
public:
    RandomEvents(Connection& db, unsigned seed, Rows kind) : db_(db), random_(seed), kind_(kind) {}

    void add(int rows) {
        for (int i = 0; i < rows; ++i) {
            const bool copy = (kind_ == Rows::Twins || kind_ == Rows::Skewed) && !written_.empty() && chance(8);
            insert(copy ? written_[below(written_.size())] : new_row());
        }
    }

private:
    bool chance(std::size_t in) { return below(in) == 0; }
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    json pick(std::vector<json> values) { return values[below(values.size())]; }

    std::vector<json> new_row() {
        const int n = next_++;
        const bool apart = kind_ == Rows::Twins || kind_ == Rows::Skewed;
        const json time = apart ? (chance(20) ? json(nullptr) : json(fmt::format("2024-05-01T10:{:05}", below(1000))))
                                : pick({nullptr, "2024-05-01T10:00:00.0000000Z", "2024-05-01T10:00:01.0000000Z", 3});
        const json provider = kind_ == Rows::Skewed && !chance(10)
                                  ? json("EventLog")
                                  : pick({nullptr, "Service Control Manager", "EventLog", ""});
        return {
            time,
            provider,
            // 7 and 10 become the texts "7" and "10" in this text column.
            pick({nullptr, "System", "system", "Application", "", 7, 10}),
            pick({"Error", "Warning"}),
            pick({nullptr, 7000, 7001, 7000.5}),
            kind_ == Rows::Repeated ? pick({nullptr, "stopped", "started", ""}) : json("message " + std::to_string(n)),
        };
    }

    void insert(const std::vector<json>& values) {
        auto insert = db_.prepare(
            "INSERT INTO event_logs (event_logs_id, time_created, provider_name, log_name, level_display_name, "
            "event_id, message) VALUES (?, ?, ?, ?, ?, ?, ?)");
        ASSERT_TRUE(insert);
        ASSERT_TRUE(insert->bind_json(1, "id-" + std::to_string(ids_++)));
        for (std::size_t column = 0; column < values.size(); ++column)
            ASSERT_TRUE(insert->bind_json(static_cast<int>(column) + 2, values[column]));
        ASSERT_TRUE(insert->step());
        written_.push_back(values);
    }

    Connection& db_;
    std::mt19937 random_;
    Rows kind_;
    int next_ = 0;
    int ids_ = 0;
    std::vector<std::vector<json>> written_;
};

ColumnFilter equal(json value) { return {FilterOperator::Equal, std::move(value)}; }

// What the data view's popups do to the grid's page, and the plan that
// answers it on some table once its index is there.
struct Interaction {
    const char* name;
    std::function<void(std::vector<ColumnSpec>&)> change;
    std::string_view plan;
};

void move_first(std::vector<ColumnSpec>& columns, std::size_t from) {
    std::rotate(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(from),
                columns.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

void clear_sorts(std::vector<ColumnSpec>& columns) {
    for (ColumnSpec& column : columns) column.orderBy.reset();
}

void tick_every_grouped_column(std::vector<ColumnSpec>& columns) {
    const json values[] = {3, "EventLog", "System", "Error", 7000, "stopped"};
    for (std::size_t i = 0; i < 6; ++i) columns[i + 1].filters = {equal(values[i])};
}

constexpr std::string_view kPrefix = "prefix groups", kRowid = "rowid order", kCounted = "counted groups";

const Interaction kInteractions[] = {
    {"the default page", [](auto&) {}, kPrefix},
    {"count(*)", [](auto& c) { c[7].calcColumn = "count(*)"; }, kPrefix},
    // "System" and "system" are one group here, which the plans must see
    // when whole rows repeat.
    {"a collation that merges rows", [](auto& c) { c[3].calcColumn = "log_name COLLATE NOCASE"; }, kPrefix},
    {"a filter other than a tick", [](auto& c) { c[2].filters = {{FilterOperator::NotEqual, "EventLog"}}; }, kPrefix},
    {"one ticked value", [](auto& c) { c[2].filters = {equal("EventLog")}; }, kPrefix},
    {"the ticked NULL", [](auto& c) { c[2].filters = {equal(nullptr)}; }, kPrefix},
    {"several ticked values",
     [](auto& c) { c[2].filters = {equal("EventLog"), equal(nullptr), equal("Service Control Manager")}; }, kPrefix},
    // 7000 and "7000" pick the same rows of an integer column: read twice, listed once.
    {"one value ticked twice", [](auto& c) { c[5].filters = {equal(7000), equal("7000"), equal(7000.5)}; }, kPrefix},
    {"ticked values in two columns",
     [](auto& c) {
         c[2].filters = {equal("EventLog")};
         c[3].filters = {equal("System"), equal("Application")};
     },
     kPrefix},
    {"a ticked value and a pattern",
     [](auto& c) {
         c[2].filters = {equal("EventLog")};
         c[6].filters = {{FilterOperator::Like, "%1%"}};
     },
     kPrefix},
    {"every grouped column ticked", tick_every_grouped_column, kPrefix},
    {"every grouped column ticked, every sort cleared",
     [](auto& c) {
         tick_every_grouped_column(c);
         clear_sorts(c);
     },
     kPrefix},
    {"every sort cleared", clear_sorts, kPrefix},
    {"a descending sort", [](auto& c) { c[2].orderBy = Desc; }, kPrefix},
    {"the time's sort cleared", [](auto& c) { c[1].orderBy.reset(); }, kCounted},
    {"the time's sort cleared, the provider descending",
     [](auto& c) {
         c[1].orderBy.reset();
         c[2].orderBy = Desc;
     },
     kCounted},
    {"the time's and the count's sorts cleared",
     [](auto& c) {
         c[1].orderBy.reset();
         c[7].orderBy.reset();
     },
     kPrefix},
    {"the time's and the message's sorts cleared",
     [](auto& c) {
         c[1].orderBy.reset();
         c[6].orderBy.reset();
     },
     kCounted},
    {"only the provider sorted",
     [](auto& c) {
         for (std::size_t i : {1, 3, 4, 5, 6}) c[i].orderBy.reset();
     },
     kCounted},
    {"the time's sort cleared and a time ticked",
     [](auto& c) {
         c[1].orderBy.reset();
         c[1].filters = {equal(3)};
     },
     kPrefix},
    {"the provider moved first", [](auto& c) { move_first(c, 2); }, kPrefix},
    {"the message moved first", [](auto& c) { move_first(c, 6); }, kPrefix},
    {"the count moved before the log name", [](auto& c) { std::rotate(c.begin() + 3, c.begin() + 7, c.end()); },
     kCounted},
    {"the count ascending", [](auto& c) { c[7].orderBy = Asc; }, kPrefix},
    {"the count moved first", [](auto& c) { move_first(c, 7); }, kCounted},
    {"the count moved first, ascending",
     [](auto& c) {
         c[7].orderBy = Asc;
         move_first(c, 7);
     },
     kCounted},
    {"the count moved first, one ticked value",
     [](auto& c) {
         move_first(c, 7);
         c[3].filters = {equal("EventLog")};
     },
     kCounted},
    {"the provider sorted, the count after it, the others unsorted",
     [](auto& c) {
         clear_sorts(c);
         c[2].orderBy = Asc;
         c[7].orderBy = Desc;
         std::rotate(c.begin() + 3, c.begin() + 7, c.end());
     },
     kCounted},
    // The popup's sort of the first column: the rowid orders every group.
    {"the rowid ascending", [](auto& c) { c[0].orderBy = Asc; }, kRowid},
    {"the rowid descending", [](auto& c) { c[0].orderBy = Desc; }, kRowid},
    {"the rowid sorted, one ticked value",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[2].filters = {equal("EventLog")};
     },
     kRowid},
    {"the rowid sorted, several ticked values",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[2].filters = {equal("EventLog"), equal(nullptr), equal("Service Control Manager")};
     },
     kRowid},
    {"the rowid sorted, ticked values in two columns",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[2].filters = {equal("EventLog")};
         c[3].filters = {equal("System"), equal("Application")};
     },
     kRowid},
    {"the rowid sorted, a filter other than a tick",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[2].filters = {{FilterOperator::NotEqual, "EventLog"}};
     },
     kRowid},
    // A row's twin beyond the filter is in no group.
    {"the rowid sorted and filtered",
     [](auto& c) {
         c[0].orderBy = Asc;
         c[0].filters = {{FilterOperator::Less, 60}};
     },
     kRowid},
    {"the rowid sorted, a time ticked",
     [](auto& c) {
         c[0].orderBy = Desc;
         c[1].filters = {equal(3)};
     },
     kRowid},
};

// The indexes the table may hold, each state adding to the one before: the
// schema's only, what the query asks for (with the record of repeated events
// where counts place the groups), one over the grouped columns in their order
// (which SQLite may group by), and one over them with the time descending.
std::vector<IndexRequest> index_states(Connection& db, const QueryOptions& options) {
    const auto statement = build_table_query_statement(options, "event_logs");
    IndexRequest grouped = index_request_from_candidates(statement->index_candidates);
    IndexRequest descending = grouped;
    for (IndexColumn& column : descending.ordered)
        if (column.name == "time_created") column.descending = true;
    return {{}, table_query_index(options, "event_logs", read_table_facts(db, "event_logs")), grouped, descending};
}

// The grouped statement's rows, and the plan's, as JSON texts; where they
// differ, the test says which.
struct BothAnswers {
    std::string grouped, planned;
    std::string_view plan;
};

BothAnswers both_answers(Connection& db, const QueryOptions& options) {
    const auto statement = build_table_query_statement(options, "event_logs");
    EXPECT_TRUE(statement) << statement.error().text();
    if (!statement) return {};
    const auto grouped = execute_table_query(db, *statement, "event_logs");
    const auto answer = answer_table_query(db, options, "event_logs");
    EXPECT_TRUE(grouped) << grouped.error().text();
    EXPECT_TRUE(answer) << answer.error().text();
    if (!grouped || !answer) return {};
    return {json(*grouped).dump(), json(answer->rows).dump(), answer->plan};
}

TEST(PagePlansTest, GiveTheGroupedStatementsRowsForEveryInteraction) {
    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{25, 0}, {5, 7},     {1, 0},  {0, 0},
                                                             {1000, 0}, {10, 115}, {3, 200}};
    for (const Interaction& interaction : kInteractions) {
        std::vector<ColumnSpec> columns = grid_page();
        interaction.change(columns);
        std::set<std::string_view> plans;
        for (Rows kind : {Rows::Distinct, Rows::Repeated, Rows::Twins, Rows::Skewed}) {
            for (unsigned seed = 1; seed <= 3; ++seed) {
                Connection db = testing::open_table_in_memory("event_logs");
                RandomEvents events(db, seed, kind);
                events.add(100);
                const std::vector<IndexRequest> states = index_states(db, {"event_logs", columns, 25, 0});
                for (std::size_t state = 0; state < states.size(); ++state) {
                    create_dynamic_index(db, "event_logs", states[state]);
                    // Rows written after the record of repeated events was made.
                    events.add(5);
                    for (const auto& [limit, offset] : pages) {
                        const QueryOptions options{"event_logs", columns, limit, offset};
                        const BothAnswers answers = both_answers(db, options);
                        EXPECT_EQ(answers.planned, answers.grouped)
                            << fmt::format("{}, {}, seed {}, index state {}, {} rows from {}, by the {} plan",
                                           interaction.name, rows_name(kind), seed, state, limit, offset,
                                           answers.plan);
                        plans.insert(answers.plan);
                    }
                }
            }
        }
        EXPECT_TRUE(plans.contains(interaction.plan)) << interaction.name;
    }
}

// The engine's steps in every statement run by the connection since the last
// call.
std::int64_t steps_since_last_time(Connection& db) {
    std::int64_t steps = 0;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
         statement = sqlite3_next_stmt(db.handle(), statement))
        steps += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
    return steps;
}

std::int64_t steps_of_answer(Connection& db, const QueryOptions& options, std::string_view plan) {
    auto answer = answer_table_query(db, options, "event_logs");  // prepares what it runs
    EXPECT_TRUE(answer) << answer.error().text();
    steps_since_last_time(db);
    answer = answer_table_query(db, options, "event_logs");
    EXPECT_TRUE(answer) << answer.error().text();
    if (!answer) return -1;
    EXPECT_EQ(answer->plan, plan);
    return steps_since_last_time(db);
}

// Once the index a page asks for is there, the page reads about the rows it
// shows, twins among them: a few thousand engine steps, where reading the
// rows one filter picks (5,000 at least here) takes several per row.
TEST(PagePlansTest, ReadAboutTheRowsTheyShowOnceTheirIndexIsBuilt) {
    constexpr int kRows = 40'000;
    constexpr std::int64_t kFewSteps = 20'000;
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(db.exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO event_logs (event_logs_id, time_created, provider_name, log_name, level_display_name, event_id, "
        "message) SELECT i, printf('2024-05-01T%08d', i), 'provider ' || (i % 8), 'log ' || (i % 5), "
        "'level ' || (i % 3), i % 100, 'message ' || (i * 7919 % {}) FROM n",
        kRows, kRows)));
    ASSERT_TRUE(create_repeated_events(db, "event_logs"));
    // Forty events written twice, the newest among them.
    ASSERT_TRUE(db.exec(fmt::format(
        "INSERT INTO event_logs (event_logs_id, time_created, provider_name, log_name, level_display_name, event_id, "
        "message) SELECT event_logs_id || ' again', time_created, provider_name, log_name, level_display_name, "
        "event_id, message FROM event_logs WHERE rowid % 1000 = 0 OR rowid = {}",
        kRows)));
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
        EXPECT_GT(steps_of_answer(db, {"event_logs", ticked, 25, 0}, kPrefix), kFewSteps) << "before its index";
    }
    for (const Interaction& interaction : kInteractions) {
        // Where every grouped column is ticked or unsorted, or the ticks pick
        // no row here, the plan reads every row it picks.
        const std::string_view name = interaction.name;
        if (name == "the ticked NULL" || name == "one value ticked twice" || name.starts_with("every") ||
            name.starts_with("the time's sort cleared and") || name == "the rowid sorted, a time ticked" ||
            name == "the rowid sorted and filtered" || name == "a ticked value and a pattern" ||
            name == "the time's and the message's sorts cleared" || name == "only the provider sorted")
            continue;
        std::vector<ColumnSpec> columns = grid_page();
        interaction.change(columns);
        values_of_this_table(columns);
        const QueryOptions options{"event_logs", columns, 25, 0};
        create_dynamic_index(db, "event_logs", table_query_index(options, "event_logs", read_table_facts(db, "event_logs")));
        EXPECT_LT(steps_of_answer(db, options, interaction.plan), kFewSteps) << interaction.name;
    }
}

// A page's groups of several rows, wherever they lie: before the page, at
// its edge, filling more than the first read; each answers as the grouped
// statement, and the page's index stays its first read's.
TEST(PagePlansTest, GroupsOfSeveralRowsAreCountedWhereTheyStand) {
    Connection db = testing::open_table_in_memory("event_logs");
    for (int i = 0; i < 40; ++i)
        testing::insert_event(db, {.id = std::to_string(i), .time_created = fmt::format("2024-05-01T10:00:{:02}Z", i)});
    // The newest event sixty times over, and the third newest once more.
    for (int i = 0; i < 60; ++i) testing::insert_event(db, {.id = fmt::format("newest {}", i), .time_created = "2024-05-01T10:00:39Z"});
    testing::insert_event(db, {.id = "third again", .time_created = "2024-05-01T10:00:37Z"});
    const QueryOptions first_page{"event_logs", grid_page(), 25, 0};
    const TableFacts facts = read_table_facts(db, "event_logs");
    for (const auto& [limit, offset] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {1, 0}, {2, 0}, {3, 0}, {25, 0}, {1, 2}, {2, 1}, {38, 0}, {39, 0}, {40, 0}, {5, 36}}) {
        const QueryOptions options{"event_logs", grid_page(), limit, offset};
        const BothAnswers answers = both_answers(db, options);
        EXPECT_EQ(answers.plan, kPrefix) << limit << "+" << offset;
        EXPECT_EQ(answers.planned, answers.grouped) << limit << "+" << offset;
        AskedIndex index;
        ASSERT_TRUE(answer_table_query(db, options, "event_logs", nullptr, &index));
        EXPECT_EQ(index.request, table_query_index(first_page, "event_logs", facts)) << limit << "+" << offset;
    }
    const auto top = answer_table_query(db, {"event_logs", grid_page(), 2, 0}, "event_logs");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->rows[0]["RowCount"], 61);
    EXPECT_EQ(top->rows[0]["Rowid"], 100);  // the group's newest row
}

// Rows the grouping takes as equal, apart or together, and a row's twin
// looked up in rowid order, in the page's order and placed by its count.
TEST(PagePlansTest, RowsThatTheGroupingTakesAsEqualAreOneGroup) {
    struct Case {
        const char* name;
        testing::EventRow other;
        std::string log_name;
    };
    const Case cases[] = {
        {"another log name", {.id = "b", .log_name = "Application"}, "log_name"},
        {"case apart, compared exactly", {.id = "b", .log_name = "system"}, "log_name"},
        {"case apart, compared without case", {.id = "b", .log_name = "system"}, "log_name COLLATE NOCASE"},
        {"both without a message", {.id = "b", .message = std::nullopt}, "log_name"},
        {"both alike", {.id = "b"}, "log_name"},
    };
    const std::pair<const char*, std::function<void(std::vector<ColumnSpec>&)>> orders[] = {
        {"the page's order", [](auto&) {}},
        {"by the rowid", [](auto& c) { c[0].orderBy = Asc; }},
        {"by the count", [](auto& c) { move_first(c, 7); }},
    };
    for (const auto& [order, change] : orders) {
        for (const Case& c : cases) {
            Connection db = testing::open_table_in_memory("event_logs");
            ASSERT_TRUE(create_repeated_events(db, "event_logs"));
            testing::insert_event(db, {.id = "a", .message = c.other.message});
            testing::insert_event(db, c.other);
            testing::insert_event(db, {.id = "later", .time_created = "2024-05-02T00:00:00Z"});
            std::vector<ColumnSpec> columns = grid_page(c.log_name);
            change(columns);
            const BothAnswers answers = both_answers(db, {"event_logs", columns, 25, 0});
            // Merged without case, rows the record keeps apart are one group:
            // counts must then be taken over the whole table.
            const bool merged_by_count = c.log_name != "log_name" && std::string_view(order) == "by the count";
            EXPECT_EQ(answers.plan == "grouped statement", merged_by_count) << c.name << ", " << order;
            EXPECT_EQ(answers.planned, answers.grouped) << c.name << ", " << order;
        }
    }
}

// A value that the grouped statement reads is read through every plan: each
// carries a grouped value once per row, as that statement does.
TEST(PagePlansTest, ALargeStoredValueIsReadableThroughEveryPlan) {
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(create_repeated_events(db, "event_logs"));
    testing::insert_event(db, {.id = "large", .message = std::string(600 << 10, 'm')});
    testing::insert_event(db, {.id = "large again", .message = std::string(600 << 10, 'm')});
    testing::insert_event(db, {.id = "small", .time_created = "2024-05-02T00:00:00Z"});
    const std::pair<const char*, std::function<void(std::vector<ColumnSpec>&)>> orders[] = {
        {"the default page", [](auto&) {}},
        {"by the rowid", [](auto& c) { c[0].orderBy = Desc; }},
        {"by the count", [](auto& c) { move_first(c, 7); }},
    };
    for (const auto& [order, change] : orders) {
        std::vector<ColumnSpec> columns = grid_page();
        change(columns);
        const BothAnswers answers = both_answers(db, {"event_logs", columns, 25, 0});
        EXPECT_NE(answers.plan, "grouped statement") << order;
        EXPECT_EQ(answers.planned, answers.grouped) << order;
    }
}

// The calls a page's expressions make are counted in the grouped statement,
// where each stands once however often a plan's statement writes it.
TEST(PagePlansTest, APageWithinTheCallBoundAnswersThroughItsPlan) {
    Connection db = testing::open_table_in_memory("event_logs");
    testing::insert_event(db, {.id = "a"});
    testing::insert_event(db, {.id = "b", .time_created = "2024-05-02T00:00:00Z"});
    std::vector<ColumnSpec> columns = grid_page();
    for (int i = 0; i < 400; ++i) columns[6].calcColumn += " || ''";
    const BothAnswers answers = both_answers(db, {"event_logs", columns, 25, 0});
    EXPECT_EQ(answers.plan, kPrefix);
    EXPECT_EQ(answers.planned, answers.grouped);

    for (int i = 0; i < 700; ++i) columns[3].calcColumn += " || ''";
    const auto over = answer_table_query(db, {"event_logs", columns, 25, 0}, "event_logs");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "the query makes more than 1000 function calls");
}

TEST(PagePlansTest, OtherQueriesKeepTheGroupedStatement) {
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
        {"the count sorted first, the time not shown",
         with(grid_page(), [](auto& c) {
             move_first(c, 7);
             c.erase(c.begin() + 2);
         })},
        {"an alias of the statement's own", with(grid_page(), [](auto& c) { c[2].selectAlias = "Kestrune Page"; })},
        // The record is the plans' to read, never the pages'.
        {"the record read by an expression",
         with(grid_page(), [](auto& c) {
             move_first(c, 7);
             c[3].calcColumn = "(SELECT time_created FROM Event_Logs_Repeated_Events)";
         })},
        {"aliases apart only in case", with(grid_page(), [](auto& c) { c[2].selectAlias = "MESSAGE"; })},
    };
    Connection db = testing::open_table_in_memory("event_logs");
    ASSERT_TRUE(create_repeated_events(db, "event_logs"));
    const TableFacts facts = read_table_facts(db, "event_logs");
    for (const auto& [name, columns] : cases) {
        const auto planned = plan_table_query({"event_logs", columns, 25, 0}, "event_logs", facts);
        ASSERT_TRUE(planned) << name;
        EXPECT_EQ(plan_name(planned->plan), "grouped statement") << name;
    }
    // The count sorted first asks for the record, which its next ask counts through.
    Connection without_record = testing::open_table_in_memory("event_logs");
    const QueryOptions count_first{"event_logs", with(grid_page(), [](auto& c) { move_first(c, 7); }), 25, 0};
    const auto grouped = plan_table_query(count_first, "event_logs", read_table_facts(without_record, "event_logs"));
    ASSERT_TRUE(grouped);
    EXPECT_EQ(plan_name(grouped->plan), "grouped statement");
    EXPECT_TRUE(grouped->index.request.repeated_events);
    EXPECT_FALSE(grouped->index.present);
    create_dynamic_index(without_record, "event_logs", grouped->index.request);
    const auto counted = plan_table_query(count_first, "event_logs", read_table_facts(without_record, "event_logs"));
    ASSERT_TRUE(counted);
    EXPECT_EQ(plan_name(counted->plan), kCounted);
    EXPECT_TRUE(counted->index.present);

    // Without an index to look it up by, the time tells rows apart in vain.
    TableFacts without_time_index = facts;
    std::erase_if(without_time_index.indexes,
                  [](const TableIndex& index) { return index.keys.front().name == "time_created"; });
    const QueryOptions by_rowid{"event_logs", with(grid_page(), [](auto& c) { c[0].orderBy = Asc; }), 25, 0};
    EXPECT_EQ(plan_name(plan_table_query(by_rowid, "event_logs", facts)->plan), kRowid);
    EXPECT_EQ(plan_name(plan_table_query(by_rowid, "event_logs", without_time_index)->plan), "grouped statement");
}

}  // namespace
}  // namespace kestrune
