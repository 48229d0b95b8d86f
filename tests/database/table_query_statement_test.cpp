#include "database/table_query_statement.hpp"

#include <gtest/gtest.h>

#include "query_column.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

using testing::column;

QueryOptions query(std::vector<ColumnSpec> columns, std::uint64_t limit = 25, std::uint64_t offset = 0) {
    return QueryOptions{"event_logs", std::move(columns), limit, offset};
}

TEST(TableQueryStatement, WorkedExample) {
    const auto built = build_table_query_statement(
        query({column("log_name", "Log", SortDirection::Asc,
                      std::vector<ColumnFilter>{{FilterOperator::Equal, "System"}, {FilterOperator::Equal, "Application"}}),
               column("count(1)", "RowCount", SortDirection::Desc)}),
        "event_logs");
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built->sql,
              "SELECT log_name AS \"Log\", count(1) AS \"RowCount\" FROM event_logs WHERE ((log_name = ?) OR "
              "(log_name = ?)) GROUP BY log_name ORDER BY log_name ASC, count(1) DESC LIMIT ? OFFSET ?");
    EXPECT_EQ(built->parameters, (std::vector<json>{"System", "Application", 25, 0}));
    EXPECT_EQ(built->index_candidates, (std::vector<std::string>{"log_name", "count(1)"}));
}

TEST(TableQueryStatement, NoColumnsSelectsEverythingAndHasNoCandidates) {
    const auto built = build_table_query_statement(query({}), "task_info");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sql, "SELECT * FROM task_info LIMIT ? OFFSET ?");
    EXPECT_TRUE(built->index_candidates.empty());
}

TEST(TableQueryStatement, AggregatesStayOutOfGroupBy) {
    const auto built = build_table_query_statement(
        query({column("rowid", "Rowid"), column("RowId + 1", "Next"), column("max(time_created)", "Latest"),
               column("ADMIN(x)", "Admin"), column("\xC5\xBFum(event_id)", "LongS"), column("log_name", "A"),
               column("log_name", "B"), column("event_id", "Id", SortDirection::Desc)}),
        "event_logs");
    ASSERT_TRUE(built);
    EXPECT_NE(built->sql.find(" GROUP BY log_name, event_id ORDER BY event_id DESC "), std::string::npos)
        << built->sql;
    EXPECT_EQ(built->index_candidates, (std::vector<std::string>{"log_name", "event_id"}));
}

TEST(TableQueryStatement, AliasQuotesAreDoubledAndEmptyFiltersAddNoCondition) {
    const auto built =
        build_table_query_statement(query({column("log_name", "say \"hi\"", std::nullopt, std::vector<ColumnFilter>{})}),
                                    "event_logs");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sql,
              "SELECT log_name AS \"say \"\"hi\"\"\" FROM event_logs GROUP BY log_name LIMIT ? OFFSET ?");
}

TEST(TableQueryStatement, HugeLimitAndOffsetAreClamped) {
    const auto built = build_table_query_statement(query({}, UINT64_MAX, 9223372036854775808ULL), "event_logs");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->parameters, (std::vector<json>{INT64_MAX, INT64_MAX}));
    EXPECT_TRUE(built->parameters[0].is_number_integer() && !built->parameters[0].is_number_unsigned());
}

TEST(TableQueryStatement, RejectsStatementEndsCommentsAndNulBytes) {
    using namespace std::string_literals;
    for (const std::string& calc : {"log_name; DROP TABLE event_logs"s, "'--'"s, "log_name /* x"s, "x */"s,
                                    "log_name\0 FROM sqlite_master"s}) {
        const auto built = build_table_query_statement(query({column(calc, "A")}), "event_logs");
        ASSERT_FALSE(built) << calc;
        EXPECT_EQ(built.error().text(), "Invalid calc_column expression: " + calc);
    }
    const std::string alias("A\0B", 3);
    const auto built = build_table_query_statement(query({column("log_name", alias)}), "event_logs");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text(), "Invalid select alias: " + alias);
}

}  // namespace
}  // namespace kestrune
