/*
 * Checks the SQL text, bound parameters and index candidates that build_table_query_statement
 * makes from a QueryOptions, with no database open. The helper query() fills in the options, and
 * the table that the SQL names is passed to the builder separately. The builder gives back either
 * a statement or an error, so the tests compare the parts of the one or the exact text of the
 * other. Names that SQLite would not know can therefore appear here without failing.
 */
#include "database/page_query/table_query_statement.hpp"

#include <gtest/gtest.h>

#include "query_column.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

using testing::column;

// The options name event_logs throughout; the table in the SQL comes from the builder's second
// argument, as the task_info test below shows.
QueryOptions query(std::vector<ColumnSpec> columns, std::uint64_t limit = 25, std::uint64_t offset = 0) {
    return QueryOptions{"event_logs", std::move(columns), limit, offset};
}

// Two filters on one column are joined with OR, and the aggregate count(1) is sorted by but not
// grouped by.
TEST(TableQueryStatement, WorkedExample) {
    const auto built = build_table_query_statement(
        query({column("log_name", "Log", SortDirection::Asc,
                      std::vector<ColumnFilter>{{FilterOperator::Equal, "System"}, {FilterOperator::Equal, "Application"}}),
               column("count(1)", "RowCount", SortDirection::Desc)}),
        "event_logs");
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a statement.
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built->sql,
              "SELECT log_name AS \"Log\", count(1) AS \"RowCount\" FROM event_logs WHERE ((log_name = ?) OR "
              "(log_name = ?)) GROUP BY log_name ORDER BY log_name ASC, count(1) DESC LIMIT ? OFFSET ?");
    // Parameters follow the order of the placeholders: the two filter values, then the limit 25
    // and the offset 0. Values bound in another order would land on the wrong placeholder.
    EXPECT_EQ(built->parameters, (std::vector<json>{"System", "Application", 25, 0}));
    // The sorted count(1) is listed as a candidate although it is an aggregate; the unsorted
    // max(time_created) two tests further on is not.
    EXPECT_EQ(built->index_candidates, (std::vector<std::string>{"log_name", "count(1)"}));
}

// Without columns there is nothing to group, sort or filter by, so only LIMIT and OFFSET remain
// after the table name.
TEST(TableQueryStatement, NoColumnsSelectsEverythingAndHasNoCandidates) {
    const auto built = build_table_query_statement(query({}), "task_info");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sql, "SELECT * FROM task_info LIMIT ? OFFSET ?");
    EXPECT_TRUE(built->index_candidates.empty());
}

// Besides max(), expressions that mention the rowid in either case stay out, and so do ADMIN(x),
// which ends like MIN(x), and a sum written with U+017F, the long s that upper-cases to S. The
// column log_name is selected twice under two aliases but grouped once.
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

// A double quote inside a quoted SQL identifier is written twice, so the alias cannot end early.
// An empty filter list must leave out WHERE altogether, because an empty condition is no valid
// SQL.
TEST(TableQueryStatement, AliasQuotesAreDoubledAndEmptyFiltersAddNoCondition) {
    const auto built =
        build_table_query_statement(query({column("log_name", "say \"hi\"", std::nullopt, std::vector<ColumnFilter>{})}),
                                    "event_logs");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sql,
              "SELECT log_name AS \"say \"\"hi\"\"\" FROM event_logs GROUP BY log_name LIMIT ? OFFSET ?");
}

TEST(TableQueryStatement, WhatOneQueryMayBuildIsBoundedBeforeBuilding) {
    // 8190 letters and the two quotes make 8192 bytes, exactly the 8 KiB still accepted; one more
    // byte is refused below.
    const std::string longest_calc = "'" + std::string((8 << 10) - 2, 'x') + "'";
    const std::string longest_alias(1 << 10, 'a');
    const auto equal_filters = [](std::size_t count) {
        return std::vector<ColumnFilter>(count, ColumnFilter{FilterOperator::Equal, "System"});
    };
    const auto columns = [](std::size_t count, const std::string& calc) {
        return std::vector<ColumnSpec>(count, column(calc, "A"));
    };

    // Each entry sits exactly on a limit. The filters are split 600 and 400 over two columns,
    // because the 1000 apply to the whole query and not to one column.
    const std::pair<const char*, QueryOptions> within[] = {
        {"longest calcColumn", query({column(longest_calc, "A")})},
        {"longest selectAlias", query({column("log_name", longest_alias)})},
        {"most columns", query(columns(100, "log_name"))},
        {"most filters", query({column("log_name", "A", std::nullopt, equal_filters(600)),
                                column("provider_name", "B", std::nullopt, equal_filters(400))})},
    };
    for (const auto& [what, options] : within) {
        const auto built = build_table_query_statement(options, "event_logs");
        EXPECT_TRUE(built) << what << ": " << built.error().text();
    }

    struct Refused {
        const char* what;
        QueryOptions options;
        std::string text;
    };
    // Each entry is meant to pass the other limits, so that the text shows which one refused it.
    // Forty expressions of 8 KiB are 320 KiB: few enough columns, each short enough, but together
    // over the 256 KiB for a statement.
    const Refused refused[] = {
        {"longer calcColumn", query({column(longest_calc + "x", "A")}), "a calcColumn is longer than 8 KiB"},
        {"longer selectAlias", query({column("log_name", longest_alias + "a")}), "a selectAlias is longer than 1 KiB"},
        {"more columns", query(columns(101, "log_name")), "the query has more than 100 columns"},
        {"more filters",
         query({column("log_name", "A", std::nullopt, equal_filters(600)),
                column("provider_name", "B", std::nullopt, equal_filters(401))}),
         "the query has more than 1000 filters"},
        {"longer statement", query(columns(40, longest_calc)), "the query's statement is longer than 256 KiB"},
        // A 1 MB message that would have built a statement of 900 MB.
        {"huge literal, many filters",
         query({column("'" + std::string(1'000'000, 'x') + "'", "A", std::nullopt, equal_filters(900))}),
         "a calcColumn is longer than 8 KiB"},
    };
    for (const Refused& c : refused) {
        const auto built = build_table_query_statement(c.options, "event_logs");
        ASSERT_FALSE(built) << c.what;
        EXPECT_EQ(built.error().text(), c.text) << c.what;
    }
}

// SQLite's integers are signed 64-bit. The offset is 2^63, one more than INT64_MAX, and the limit
// is UINT64_MAX; both become INT64_MAX.
TEST(TableQueryStatement, HugeLimitAndOffsetAreClamped) {
    const auto built = build_table_query_statement(query({}, UINT64_MAX, 9223372036854775808ULL), "event_logs");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->parameters, (std::vector<json>{INT64_MAX, INT64_MAX}));
    // JSON numbers compare by value across signed and unsigned kinds, so the comparison above
    // would not notice a parameter stored as unsigned.
    EXPECT_TRUE(built->parameters[0].is_number_integer() && !built->parameters[0].is_number_unsigned());
}

TEST(TableQueryStatement, RejectsStatementEndsCommentsAndNulBytes) {
    using namespace std::string_literals;
    // The s suffix keeps the whole length of the literal that contains a NUL byte; a plain C
    // string would end at log_name and be accepted. The two dashes are refused even inside a
    // quoted SQL string.
    for (const std::string& calc : {"log_name; DROP TABLE event_logs"s, "'--'"s, "log_name /* x"s, "x */"s,
                                    "log_name\0 FROM sqlite_master"s}) {
        const auto built = build_table_query_statement(query({column(calc, "A")}), "event_logs");
        ASSERT_FALSE(built) << calc;
        EXPECT_EQ(built.error().text(), "Invalid calc_column expression: " + calc);
    }
    // The explicit length 3 keeps the NUL and the B; without it the alias would be just A.
    const std::string alias("A\0B", 3);
    const auto built = build_table_query_statement(query({column("log_name", alias)}), "event_logs");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text(), "Invalid select alias: " + alias);
}

}  // namespace
}  // namespace kestrune
