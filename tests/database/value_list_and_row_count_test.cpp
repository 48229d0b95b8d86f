// The value-list and row-count plans answer exactly what the query's own
// statement answers, and are chosen where an index serves them.
#include "database/page_query/row_count_plan.hpp"
#include "database/page_query/value_list_plan.hpp"

#include <gtest/gtest.h>

#include <random>

#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/page_planner.hpp"
#include "database/page_query/table_query.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using testing::column;

// Rows with NULLs, repeats, values differing only in case or trailing
// blanks, numbers stored in text columns and texts in an integer column.
Connection random_events(unsigned seed) {
    Connection db = testing::open_table_in_memory("event_logs");
    EXPECT_TRUE(db.exec("CREATE INDEX message_index ON event_logs(message)"));
    // The entries are bound as JSON, so NULL, texts and numbers go in as different types. A text
    // column turns 7 and 2.5 into the texts "7" and "2.5", which leaves at most 11 distinct values
    // in a column.
    const std::vector<nlohmann::json> texts = {nullptr, "A", "a", "B", "a ", "", "10", "9", "\xC3\xA9", 7, 2.5};
    // An integer column turns the text "10" into the number 10, so it joins the plain 10 and the
    // nine entries give at most eight distinct values. "x" cannot be converted and stays text, and
    // 2.5 and 1e300 stay real numbers.
    const std::vector<nlohmann::json> ids = {nullptr, 1, 2, 10, -5, "x", "10", 2.5, 1e300};
    std::mt19937 random(seed);
    // The generator's sequence is fixed by the standard and no library distribution is used, so a
    // seed gives the same rows with each standard library. The binds below draw in turn, so
    // reordering them changes the data.
    auto pick = [&](const std::vector<nlohmann::json>& values) { return values[random() % values.size()]; };
    auto insert = db.prepare(
        "INSERT INTO event_logs (event_logs_id, provider_name, log_name, event_id, message) VALUES (?, ?, ?, ?, ?)");
    EXPECT_TRUE(insert);
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(insert->bind_json(1, std::to_string(i)));
        EXPECT_TRUE(insert->bind_json(2, pick(texts)));
        EXPECT_TRUE(insert->bind_json(3, pick(texts)));
        EXPECT_TRUE(insert->bind_json(4, pick(ids)));
        EXPECT_TRUE(insert->bind_json(5, pick(texts)));
        EXPECT_TRUE(insert->execute());
        // SQLite refuses new bindings on a statement that has run until it is reset. Without this
        // the second pass would fail at its first bind.
        insert->reset();
    }
    return db;
}

// The reference answer: the statement is built from the options and run directly, with no plan
// chosen. If running it fails, the failure is recorded here and JSON null comes back, so the
// caller can go on.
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
// Limit first, then offset. {0, 0} asks for nothing, {5, 1000} starts beyond the 300 rows, and
// {400, 0} asks for more rows than there are.
constexpr Slice kSlices[] = {{25, 0}, {3, 2}, {1, 0}, {0, 0}, {5, 1000}, {400, 0}};

TEST(ValueListAndRowCount, ValueListsWalkTheIndexAndAnswerAsTheStatementDoes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Connection db = random_events(seed);
        for (const char* name : {"provider_name", "LOG_NAME", " event_id ", "message"}) {
            for (SortDirection direction : {SortDirection::Asc, SortDirection::Desc}) {
                for (const Slice& slice : kSlices) {
                    const QueryOptions options{"event_logs", {column(name, "Values", direction)}, slice.limit,
                                               slice.offset};
                    const std::string what = fmt::format("{} {} {}+{} seed {}", name, sort_direction_name(direction),
                                                         slice.offset, slice.limit, seed);
                    auto answer = answer_table_query(db, options, "event_logs");
                    ASSERT_TRUE(answer) << what << ": " << answer.error().text();
                    // The plan is checked as well as the rows: if the planner fell back to the
                    // query's own statement, the comparison below would hold that statement
                    // against itself and prove nothing.
                    EXPECT_EQ(answer->plan, "value list") << what;
                    EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options)) << what;
                }
            }
        }
    }
}

// A value list asked with other columns held to one value each: the values
// of the rows those filters pick, each beside the held values as stored.
TEST(ValueListAndRowCount, ValueListsUnderFixedColumnsWalkTheirIndex) {
    using testing::column;
    // Builds a column held to one value: a single Equal filter on the column itself, shown under
    // its own name. Without an order it filters but is not sorted by.
    const auto fixed = [](const char* name, nlohmann::json value, std::optional<SortDirection> order = std::nullopt) {
        return column(name, name, order, {{FilterOperator::Equal, std::move(value)}});
    };
    struct Case {
        const char* name;
        std::vector<ColumnSpec> columns;
    };
    const Case cases[] = {
        {"log names of one provider", {column("log_name", "Log", SortDirection::Asc), fixed("provider_name", "A")}},
        {"held column first and sorted",
         {fixed("provider_name", "a", SortDirection::Desc), column("log_name", "Log", SortDirection::Desc)}},
        {"two held columns", {column("event_id", "Id", SortDirection::Asc), fixed("provider_name", "A"), fixed("log_name", "")}},
        // 7 and 2.5 are stored as texts in a text column, and "10" as 10 in an integer one.
        {"held numbers", {column("message", "M", SortDirection::Asc), fixed("provider_name", 7), fixed("event_id", "10")}},
        {"a held NULL", {column("log_name", "Log", SortDirection::Asc), fixed("provider_name", nullptr)}},
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        Connection db = random_events(seed);
        for (const Case& c : cases) {
            for (const Slice& slice : kSlices) {
                const QueryOptions options{"event_logs", c.columns, slice.limit, slice.offset};
                const std::string what = fmt::format("{} {}+{} seed {}", c.name, slice.offset, slice.limit, seed);
                // The request comes from the same options the planner is given, so the walk finds
                // an index made for this query. The call is repeated for each slice of a case, so
                // it may meet the index of the slice before.
                create_dynamic_index(db, "event_logs", *value_list_index(options));
                auto answer = answer_table_query(db, options, "event_logs");
                ASSERT_TRUE(answer) << what << ": " << answer.error().text();
                EXPECT_EQ(answer->plan, "value list") << what;
                EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options)) << what;
            }
        }
    }
}

TEST(ValueListAndRowCount, RowCountsGoThroughTheNarrowestIntegerIndex) {
    Connection db = random_events(4);
    const std::vector<std::vector<ColumnSpec>> shapes = {
        {column("count(1)", "RowCount", SortDirection::Desc)},
        {column(" COUNT(*)", "A"), column("count(1)", "B", SortDirection::Asc), column("count(1)", "A")},
    };
    for (const auto& columns : shapes) {
        for (const Slice& slice : kSlices) {
            const QueryOptions options{"event_logs", columns, slice.limit, slice.offset};
            auto answer = answer_table_query(db, options, "event_logs");
            ASSERT_TRUE(answer) << answer.error().text();
            // The statement holds one count and neither limit nor offset, so repeated columns and
            // the slice have to be applied to its result. A count is a single row, and {3, 2}
            // already starts past it. The index name is written out so that choosing another index
            // fails here.
            EXPECT_EQ(answer->statement.sql,
                      "SELECT count(1) FROM \"event_logs\" INDEXED BY \"idx_event_logs_dyn_26d8548c446c\"");
            EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options)) << slice.offset << "+" << slice.limit;
        }
    }
}

// The cap of dynamic indexes may drop one at any moment; a count naming it
// would fail with "no such index".
TEST(ValueListAndRowCount, RowCountsNeverNameAnIndexTheCapMayDrop) {
    Connection db = testing::open_table_in_memory("service_info");
    // Adds an index the plan must pass over: it could serve the count, but it is a dynamic one
    // made on request.
    create_dynamic_index(db, "service_info", IndexRequest{{}, {"process_id"}});
    const QueryOptions count{"service_info", {column("count(1)", "N")}, 25, 0};
    const auto with_schema_index = row_count_plan(read_table_facts(db, "service_info"), count, "service_info");
    ASSERT_TRUE(with_schema_index);
    EXPECT_EQ(with_schema_index->statement.sql,
              "SELECT count(1) FROM \"service_info\" INDEXED BY \"idx_service_info_dyn_32b142caae0d\"");
    // Only a dynamic integer index left: the query's own statement counts.
    ASSERT_TRUE(db.exec("DROP INDEX idx_service_info_dyn_32b142caae0d; DROP INDEX idx_service_info_dyn_a76ca0952d8f"));
    // The facts are read anew because the ones above describe the table before the two indexes
    // were dropped.
    EXPECT_FALSE(row_count_plan(read_table_facts(db, "service_info"), count, "service_info"));
}

// The walk and the count take their share of the memory that the answers in
// flight may hold, as every other plan does.
TEST(ValueListAndRowCount, TheirAnswersAreChargedToTheBudget) {
    Connection db = random_events(6);
    // The budget outlives this test, so the old value is kept and put back after the loop.
    const std::size_t budget = page_answer_budget_bytes();
    // Sixteen bytes is less than either answer needs. The number appears again in the expected
    // error text, so the two must change together.
    set_page_answer_budget_bytes(16);
    for (const QueryOptions& options : {QueryOptions{"event_logs", {column("provider_name", "P", SortDirection::Asc)}, 25, 0},
                                        QueryOptions{"event_logs", {column("count(1)", "N")}, 25, 0}}) {
        const TableFacts facts = read_table_facts(db, "event_logs");
        // Makes sure one of the two plans serves the query; otherwise the refusal below could come
        // from another plan and the test would still pass.
        ASSERT_TRUE(value_list_plan(facts, options, "event_logs") || row_count_plan(facts, options, "event_logs"));
        auto ticket = admit_page_query(std::chrono::milliseconds(100));
        ASSERT_TRUE(ticket);
        auto answer = answer_table_query(db, options, "event_logs", &*ticket);
        ASSERT_FALSE(answer) << options.columns.front().calcColumn;
        EXPECT_EQ(answer.error().text(), "the answers in flight are larger than 16 bytes");
    }
    set_page_answer_budget_bytes(budget);
}

TEST(ValueListAndRowCount, OtherShapesAndUnindexedColumnsKeepTheirOwnStatement) {
    Connection db = random_events(5);
    // Each entry falls outside what the two plans serve. In the last but one, limit plus offset is
    // kMostWalkedValues + 1, one more than the walk may cover.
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
        const TableFacts facts = read_table_facts(db, "event_logs");
        EXPECT_FALSE(value_list_plan(facts, options, "event_logs") || row_count_plan(facts, options, "event_logs"))
            << options.columns.front().calcColumn;
        auto answer = answer_table_query(db, options, "event_logs");
        // Leaves out just the filtered count, whose first column has a filter and is count(1). The
        // filtered provider_name has a filter too but passes by its name, so its rows are
        // compared.
        if (options.columns.front().filters->empty() || options.columns.front().calcColumn != "count(1)") {
            ASSERT_TRUE(answer) << answer.error().text();
            EXPECT_EQ(nlohmann::json(answer->rows), own_statement_rows(db, options));
        }
    }
    // A table without an integer index counts as its statement does.
    Connection drivers = testing::open_table_in_memory("device_drivers");
    EXPECT_FALSE(row_count_plan(read_table_facts(drivers, "device_drivers"),
                                {"device_drivers", {column("count(1)", "N")}, 25, 0}, "device_drivers"));
}

}  // namespace
}  // namespace kestrune
