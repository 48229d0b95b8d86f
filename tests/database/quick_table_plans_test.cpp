// The value-list and row-count plans answer exactly what the query's own
// statement answers, and are chosen where an index serves them.
#include "database/page_query/quick_table_plans.hpp"

#include <gtest/gtest.h>

#include <random>

#include "database/page_query/table_query.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using testing::column;

// Rows with NULLs, repeats, values differing only in case or trailing
// blanks, numbers stored in text columns and texts in an integer column.
Connection random_events(unsigned seed) {
    // The same seed gives the same rows on every run, so a failure that names its seed can be
    // repeated.
    Connection db = testing::open_table_in_memory("event_logs");
    // Gives message an index to walk, which the value-list test below relies on.
    EXPECT_TRUE(db.exec("CREATE INDEX message_index ON event_logs(message)"));
    const std::vector<nlohmann::json> texts = {nullptr, "A", "a", "B", "a ", "", "10", "9", "\xC3\xA9", 7, 2.5};
    const std::vector<nlohmann::json> ids = {nullptr, 1, 2, 10, -5, "x", "10", 2.5, 1e300};
    std::mt19937 random(seed);
    // The remainder of the engine's output is used because std::mt19937 is fully specified, while
    // the standard distributions may differ between libraries. The slight bias does no harm here.
    auto pick = [&](const std::vector<nlohmann::json>& values) { return values[random() % values.size()]; };
    auto insert = db.prepare(
        "INSERT INTO event_logs (event_logs_id, provider_name, log_name, event_id, message) VALUES (?, ?, ?, ?, ?)");
    EXPECT_TRUE(insert);
    // With 300 rows drawn from 11 texts and 9 ids, values must repeat, so a plan that forgot to
    // merge equal values would give too many rows.
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(insert->bind_json(1, std::to_string(i)));
        EXPECT_TRUE(insert->bind_json(2, pick(texts)));
        EXPECT_TRUE(insert->bind_json(3, pick(texts)));
        EXPECT_TRUE(insert->bind_json(4, pick(ids)));
        EXPECT_TRUE(insert->bind_json(5, pick(texts)));
        EXPECT_TRUE(insert->execute());
        // SQLite takes new bindings only on a statement that has been reset, so this has to come
        // before the next round.
        insert->reset();
    }
    return db;
}

// Gives the reference answer by building and running the query's own statement, without asking for
// a quick plan. After a failed run it gives a null JSON value instead of reading rows that are not
// there.
nlohmann::json own_statement_rows(Connection& db, const QueryOptions& options) {
    auto statement = build_table_query_statement(options, "event_logs");
    EXPECT_TRUE(statement);
    auto rows = execute_table_query(db, *statement, "event_logs");
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? nlohmann::json(*rows) : nlohmann::json();
}

struct Slice {
    std::uint64_t limit, offset;
};
// Besides ordinary pages these cover a limit of zero, an offset of 1000 beyond all 300 rows and a
// limit of 400 that asks for more than there are.
constexpr Slice kSlices[] = {{25, 0}, {3, 2}, {1, 0}, {0, 0}, {5, 1000}, {400, 0}};

TEST(QuickTablePlans, ValueListsWalkTheIndexAndAnswerAsTheStatementDoes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Connection db = random_events(seed);
        // Two names differ from the plain column name in case or in surrounding blanks, and still
        // have to be matched to their index.
        for (const char* name : {"provider_name", "LOG_NAME", " event_id ", "message"}) {
            for (SortDirection direction : {SortDirection::Asc, SortDirection::Desc}) {
                for (const Slice& slice : kSlices) {
                    const QueryOptions options{"event_logs", {column(name, "Values", direction)}, slice.limit,
                                               slice.offset};
                    const std::string what = fmt::format("{} {} {}+{} seed {}", name, sort_direction_name(direction),
                                                         slice.offset, slice.limit, seed);
                    auto answer = answer_table_query(db, options, "event_logs");
                    ASSERT_TRUE(answer) << what << ": " << answer.error().text();
                    // Without this check a fallback to the ordinary statement would pass the
                    // comparison below while testing nothing.
                    EXPECT_TRUE(answer->statement.sql.starts_with("WITH RECURSIVE walk")) << what;
                    EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options)) << what;
                }
            }
        }
    }
}

TEST(QuickTablePlans, RowCountsGoThroughTheNarrowestIntegerIndex) {
    Connection db = random_events(4);
    // The second shape repeats the alias A, varies the spelling of the count and sorts by one of
    // them. None of this may change the plan or make the answer differ.
    const std::vector<std::vector<ColumnSpec>> shapes = {
        {column("count(1)", "RowCount", SortDirection::Desc)},
        {column(" COUNT(*)", "A"), column("count(1)", "B", SortDirection::Asc), column("count(1)", "A")},
    };
    for (const auto& columns : shapes) {
        for (const Slice& slice : kSlices) {
            const QueryOptions options{"event_logs", columns, slice.limit, slice.offset};
            auto answer = answer_table_query(db, options, "event_logs");
            ASSERT_TRUE(answer) << answer.error().text();
            // The text is the same for every slice, so limit and offset are applied to the single
            // counted row outside the SQL. With offset 2, for instance, the count still runs but
            // no row is left.
            EXPECT_EQ(answer->statement.sql,
                      "SELECT count(1) FROM \"event_logs\" INDEXED BY \"idx_event_logs_dyn_26d8548c446c\"");
            EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options)) << slice.offset << "+" << slice.limit;
        }
    }
}

TEST(QuickTablePlans, OtherShapesAndUnindexedColumnsKeepTheirOwnStatement) {
    Connection db = random_events(5);
    // Each query departs in some way from the shapes served above. In the seventh the limit equals
    // kMostWalkedValues, so offset 1 takes the sum of both one past it.
    const std::vector<QueryOptions> queries = {
        {"event_logs", {column("record_id", "R", SortDirection::Asc)}, 25, 0},  // no index
        {"event_logs", {column("provider_name", "P")}, 25, 0},                  // unsorted
        {"event_logs", {column("provider_name", "P", SortDirection::Asc, {{FilterOperator::Equal, "A"}})}, 25, 0},
        {"event_logs", {column("provider_name", "P", SortDirection::Asc), column("count(1)", "N")}, 25, 0},
        {"event_logs", {column("lower(provider_name)", "P", SortDirection::Asc)}, 25, 0},
        {"event_logs", {column("rowid", "Rowid", SortDirection::Asc)}, 25, 0},
        {"event_logs", {column("provider_name", "P", SortDirection::Asc)}, kMostWalkedValues, 1},
        {"event_logs", {column("count(1)", "N", std::nullopt, {{FilterOperator::Greater, 0}})}, 25, 0},
    };
    for (const QueryOptions& options : queries) {
        // The plan is asked for directly, because matching rows alone would not show which way
        // they were obtained.
        EXPECT_FALSE(quick_plan(read_table_facts(db, "event_logs"), options, "event_logs")) << options.columns.front().calcColumn;
        auto answer = answer_table_query(db, options, "event_logs");
        // Leaves out just the filtered count, which is checked only for having no quick plan.
        // Reading filters without a test relies on column(), which sets it even when the list is
        // empty.
        if (options.columns.front().filters->empty() || options.columns.front().calcColumn != "count(1)") {
            ASSERT_TRUE(answer) << answer.error().text();
            EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options));
        }
    }
    // A table without an integer index counts as its statement does.
    Connection drivers = testing::open_table_in_memory("device_drivers");
    EXPECT_FALSE(quick_plan(read_table_facts(drivers, "device_drivers"), {"device_drivers", {column("count(1)", "N")}, 25, 0},
                           "device_drivers"));
}

}  // namespace
}  // namespace kestrune
