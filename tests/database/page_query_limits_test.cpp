// Queries from the pages that would run for ever or build huge answers stop
// at their limits with a text that names the limit, and the connection
// serves the next query.
#include "database/page_query/page_query_limits.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "database/page_query/page_planner.hpp"
#include "database/page_query/table_query.hpp"
#include "fakes/peak_memory.hpp"
#include "in_memory_table.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

struct PageQueryLimitsTest : ::testing::Test {
    Connection db = testing::open_table_in_memory("event_logs");
    PageQueryLimits standard = page_query_limits();

    void SetUp() override {
        for (int i = 0; i < 300; ++i) testing::insert_event(db, {.id = std::to_string(i)});
    }
    void TearDown() override { set_page_query_limits(standard); }

    Result<std::vector<TableRow>> query(const std::string& calc) {
        ColumnSpec spec;
        spec.calcColumn = calc;
        spec.selectAlias = "A";
        const auto statement = build_table_query_statement({"event_logs", {spec}, 1000, 0}, "event_logs");
        if (!statement) return fail(statement.error());
        return execute_table_query(db, *statement, "event_logs");
    }
};

TEST_F(PageQueryLimitsTest, EachLimitStopsTheQueryWithItsOwnText) {
    set_page_query_limits(
        {.deadline = 300ms, .value_bytes = 64 << 10, .answer_bytes = 1 << 20, .memory_bytes = 4 << 20});
    // Each term builds a value of 60 KB in every row, and every one of them
    // stays until the row ends.
    std::string held = "0";
    for (int i = 0; i < 100; ++i) held += fmt::format(" + length(printf('%.*c', 60000 + {}, 'x') || rowid)", i);
    struct Case {
        const char* what;
        std::string calc;
        std::string text;
    };
    const Case cases[] = {
        {"runaway", "(SELECT count(*) FROM event_logs a, event_logs b, event_logs c, event_logs d)",
         "the query ran longer than 300 ms and was stopped"},
        {"one huge value", "rowid || hex(zeroblob(50 << 10))",
         "the query builds a value larger than 64 KiB"},
        {"huge answer", "rowid || hex(zeroblob(5 << 10))", "the answer is larger than 1 MiB"},
        {"many values held at once", held, "the query needs more than 4 MiB of memory"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto rows = query(c.calc);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(rows) << c.what;
        EXPECT_EQ(rows.error().text(), c.text) << c.what;
        EXPECT_LT(elapsed, 5s) << c.what;

        const auto next = query("log_name");
        ASSERT_TRUE(next) << c.what << ": " << next.error().text();
        EXPECT_EQ(nlohmann::json(*next), nlohmann::json::parse(R"([{"A":"System"}])")) << c.what;
    }
}

TEST_F(PageQueryLimitsTest, AStatementOfMoreThanAThousandCallsIsRefusedBeforeItRuns) {
    // Each "||" of the program is one call, however often it runs, and so is
    // each function a filter repeats.
    const auto concatenations = [this](int extra) {
        std::vector<ColumnSpec> columns(10);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            columns[i].calcColumn = "rowid";
            for (int n = 0; n < 100 + (i == 0 ? extra : 0); ++n) columns[i].calcColumn += "||rowid";
            columns[i].selectAlias = fmt::format("C{}", i);
        }
        const auto statement = build_table_query_statement({"event_logs", columns, 1000, 0}, "event_logs");
        if (!statement) return Result<std::vector<TableRow>>(fail(statement.error()));
        return execute_table_query(db, *statement, "event_logs");
    };
    const auto at_bound = concatenations(0);
    ASSERT_TRUE(at_bound) << at_bound.error().text();
    EXPECT_EQ(at_bound->size(), 300u);
    const auto over = concatenations(1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "the query makes more than 1000 function calls");

    ColumnSpec filtered;  // 10 calls, written once more for each of 100 filters
    filtered.calcColumn = "rowid";
    for (int i = 0; i < 10; ++i) filtered.calcColumn = "abs(" + filtered.calcColumn + ")";
    filtered.selectAlias = "A";
    std::vector<ColumnFilter> filters;
    for (int i = 0; i < 100; ++i) filters.push_back({FilterOperator::Equal, nlohmann::json(i)});
    filtered.filters = filters;
    const auto statement = build_table_query_statement({"event_logs", {filtered}, 10, 0}, "event_logs");
    ASSERT_TRUE(statement);
    const auto rows = execute_table_query(db, *statement, "event_logs");
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text(), "the query makes more than 1000 function calls");
}

TEST_F(PageQueryLimitsTest, WithoutMemoryForItsClockAQueryFailsAsTheEngineDoesAndTheConnectionGoesOn) {
    // A connection that has no clock yet, and a statement prepared before.
    Connection fresh = testing::open_table_in_memory("event_logs");
    testing::insert_event(fresh, {.id = "1"});
    auto statement = fresh.prepare("SELECT log_name FROM event_logs");
    ASSERT_TRUE(statement);
    {
        // Nothing more from the engine's heap: the clock cannot be kept.
        const sqlite3_int64 soft_limit = sqlite3_soft_heap_limit64(-1);
        sqlite3_hard_heap_limit64(sqlite3_memory_used());
        ScopedPageQueryLimits limits(fresh.handle(), page_query_limits());
        sqlite3_hard_heap_limit64(0);
        sqlite3_soft_heap_limit64(soft_limit);

        const auto has_row = statement->step();
        const Status in_time = limits.check_in_time();
        ASSERT_FALSE(has_row && in_time);
        EXPECT_EQ(has_row ? in_time.error().text() : limits.explain(has_row.error()).text(), "out of memory");
    }
    ScopedPageQueryLimits limits(fresh.handle(), page_query_limits());
    statement->reset();
    const auto has_row = statement->step();
    ASSERT_TRUE(has_row && *has_row);
    EXPECT_EQ(statement->column_text(0), "System");
    EXPECT_TRUE(limits.check_in_time());
}

TEST_F(PageQueryLimitsTest, ALongLikeOrGlobPatternIsRefusedAtOnce) {
    testing::insert_event(db, {.id = "long", .message = std::string(100 << 10, 'a')});
    const auto like = [this](const std::string& pattern) {
        ColumnSpec spec;
        spec.calcColumn = "count(1)";
        spec.selectAlias = "A";
        ColumnSpec message;
        message.calcColumn = "message";
        message.selectAlias = "M";
        message.filters = std::vector<ColumnFilter>{{FilterOperator::Like, pattern}};
        const auto statement = build_table_query_statement({"event_logs", {spec, message}, 10, 0}, "event_logs");
        if (!statement) return Result<std::vector<TableRow>>(fail(statement.error()));
        return execute_table_query(db, *statement, "event_logs");
    };
    // A pattern of 40 KB against a text of 100 KB ran for seconds in one step.
    const std::string refused = "a LIKE or GLOB pattern is longer than 1 KiB";
    const auto started = std::chrono::steady_clock::now();
    const auto long_like = like("%" + std::string(40'000, 'a') + "b");
    const auto long_glob = query("message GLOB '*" + std::string(8000, 'a') + "b'");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(long_like);
    EXPECT_EQ(long_like.error().text(), refused);
    ASSERT_FALSE(long_glob);
    EXPECT_EQ(long_glob.error().text(), refused);
    EXPECT_LT(elapsed, 5s);

    const auto typed = like("%" + std::string(1022, 'a'));
    ASSERT_TRUE(typed) << typed.error().text();
    EXPECT_EQ(nlohmann::json(*typed), nlohmann::json::parse(R"([{"A":1,"M":")" + std::string(100 << 10, 'a') + R"("}])"));
}

TEST_F(PageQueryLimitsTest, TextFunctionsOverLongTextsAnswerWithinTheDeadline) {
    // Each call is one step of the engine; compared place by place, these
    // took from seconds to minutes.
    set_page_query_limits({.deadline = 3s});
    const std::string a_1000k = "printf('%.*c', 1000000, 'a')", a_500k_b = "(printf('%.*c', 500000, 'a') || 'b')";
    const std::string a_200k = "printf('%.*c', 200000, 'a')", b_200k_a = "(printf('%.*c', 200000, 'b') || 'a')";
    const std::pair<std::string, nlohmann::json> cases[] = {
        {"instr(" + a_1000k + ", " + a_500k_b + ")", 0},
        {"instr(" + a_1000k + " || 'b', " + a_500k_b + ")", 500001},
        {"length(replace(" + a_1000k + ", " + a_500k_b + ", ''))", 1000000},
        {"length(trim(" + a_200k + ", " + b_200k_a + "))", 0},
        {"length(ltrim(" + a_200k + " || 'c', " + b_200k_a + "))", 1},
        {"length(rtrim('c' || " + a_200k + ", " + b_200k_a + "))", 1},
    };
    for (const auto& [calc, value] : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto rows = query(calc);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(rows) << calc.substr(0, 12) << ": " << rows.error().text();
        EXPECT_EQ(nlohmann::json(*rows), nlohmann::json::array({{{"A", value}}})) << calc.substr(0, 12);
        EXPECT_LT(elapsed, 3s) << calc.substr(0, 12);
    }
}

TEST_F(PageQueryLimitsTest, TheTextFunctionsGiveTheEnginesOwnAnswers) {
    // As SQLite's own instr, replace and trim answer.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"instr('\xC3\xA9\xE2\x82\xACx', 'x')", 3},
        {"instr('aab', 'ab')", 2},
        {"instr('abc', '')", 1},
        {"instr('', '')", 1},
        {"instr(X'0102', X'02')", 2},
        {"instr(X'61', 'a')", 1},
        {"quote(instr(NULL, 'a'))", "NULL"},
        {"replace('aaaa', 'aa', 'b')", "bb"},
        {"quote(replace(X'6162', '', 'z'))", "'ab'"},
        {"replace(12, 2, 3)", "13"},
        {"quote(replace('abc', 'b', NULL))", "NULL"},
        {"trim('xxaxx', 'x')", "a"},
        {"ltrim('\xC3\xA9" "a\xC3\xA9', '\xC3\xA9')", "a\xC3\xA9"},
        {"rtrim(123, 3)", "12"},
        {"trim('abc', '')", "abc"},
        {"quote(trim(X'6161', 'a'))", "''"},
        {"quote(trim('a', NULL))", "NULL"},
    };
    for (const auto& [calc, value] : cases) {
        const auto rows = query(calc);
        ASSERT_TRUE(rows) << calc << ": " << rows.error().text();
        EXPECT_EQ(nlohmann::json(*rows), nlohmann::json::array({{{"A", value}}})) << calc;
    }
}

// The answer of `SELECT quote(expression)`, or the engine's error text.
std::string answer_of(Connection& db, const std::string& expression) {
    auto statement = db.prepare("SELECT quote(" + expression + ")");
    if (!statement) return "error " + statement.error().text();
    const auto has_row = statement->step();
    if (!has_row) return "error " + has_row.error().text();
    return statement->column_text(0);
}

TEST_F(PageQueryLimitsTest, PatternFunctionsAndCollationsGiveTheEnginesOwnAnswers) {
    // Compared with the engine's own on a plain connection, inside a page
    // query and outside one (the pooled connection's writers use them too).
    Connection plain = testing::open_table_in_memory("event_logs");
    const std::string cases[] = {
        "'The Service failed' LIKE '%service%FAIL_D'",
        "'abc' NOT LIKE 'a_c'",
        "'\xC3\xA9t\xC3\xA9' LIKE '_t_'",
        "'\xC3\x89' LIKE '\xC3\xA9'",
        "'a%c' LIKE 'a\\%c' ESCAPE '\\'",
        "'abc' LIKE 'a\\%c' ESCAPE '\\'",
        "'a%' LIKE 'a%%' ESCAPE '%'",
        "'ab' LIKE 'a%' ESCAPE '%'",
        "'a_b' LIKE 'a__b' ESCAPE '_'",
        "'axb' LIKE 'a_b' ESCAPE '_'",
        "'abc' LIKE 'a%' ESCAPE 'ab'",
        "'abc' LIKE 'a%' ESCAPE ''",
        "'abc' LIKE 'a%' ESCAPE NULL",
        "'ab' LIKE 'a\\' ESCAPE '\\'",
        "NULL LIKE 'a'",
        "'a' LIKE NULL",
        "12.5 LIKE '12%'",
        "X'616263' LIKE '%b%'",
        "X'61FF63' LIKE 'a_c'",
        "X'61C08063' LIKE 'a_c'",
        "X'610062' LIKE 'a%'",
        "'Abc' GLOB 'a*'",
        "'abc' GLOB '*[b-c]'",
        "'a]' GLOB 'a[]]'",
        "'a-' GLOB 'a[b-]'",
        "'ad' GLOB 'a[^a-c]'",
        "'abc7' GLOB '*[0-9]'",
        "'a[' GLOB 'a['",
        "'ab' GLOB 'a?'",
        "like('a%', 'abc', '%')",
        "glob('a*', 'abc')",
        "'aBc' = 'AbC' COLLATE NOCASE",
        "'\xC3\xA9' = '\xC3\x89' COLLATE NOCASE",
        "'abc' < 'ABD' COLLATE NOCASE",
        "'ab' < 'AB ' COLLATE NOCASE",
        "X'610062' = X'610063' COLLATE NOCASE",
        "CAST(X'610062' AS TEXT) = CAST(X'610063' AS TEXT) COLLATE NOCASE",
        "'abc  ' = 'abc' COLLATE RTRIM",
        "'abc \t' = 'abc' COLLATE RTRIM",
        "'ab ' < 'abc' COLLATE RTRIM",
        "(SELECT group_concat(v, ',') FROM (SELECT column1 AS v FROM (VALUES ('b'), ('A'), ('a '), ('B')) "
        "ORDER BY v COLLATE NOCASE, v COLLATE RTRIM DESC))",
    };
    for (const std::string& expression : cases) {
        const std::string expected = answer_of(plain, expression);
        {
            ScopedPageQueryLimits limits(db.handle(), page_query_limits());
            EXPECT_EQ(answer_of(db, expression), expected) << expression;
        }
        EXPECT_EQ(answer_of(db, expression), expected) << expression << " (outside a page query)";
    }
    // The errors the page sees.
    ScopedPageQueryLimits limits(db.handle(), page_query_limits());
    EXPECT_EQ(answer_of(db, "'abc' LIKE 'a%' ESCAPE 'ab'"), "error ESCAPE expression must be a single character");
    EXPECT_EQ(answer_of(db, "'abc' LIKE printf('%.*c', 1025, '%')"), "error LIKE or GLOB pattern too complex");
}

TEST_F(PageQueryLimitsTest, PatternFunctionsAndCollationsStopOnceTheDeadlineHasPassed) {
    // One step each, too short for the progress handler to be asked: only
    // the functions and collations themselves, which read the clock once per
    // megabyte or so of comparing, can see the deadline. Past it, a pattern
    // function fails and a collation answers "equal" at once, so the query
    // fails after its last step.
    const std::string a_1m = "printf('%.*c', 1000000, 'a')";
    struct Case {
        const char* what;
        std::string expression;
        const char* in_time;
    };
    const Case cases[] = {
        {"LIKE", a_1m + " LIKE '%aaaaaaaaaab'", "0"},
        {"GLOB", a_1m + " GLOB '*aaaaaaaaaab'", "0"},
        {"NOCASE", "(" + a_1m + " || 'a' = " + a_1m + " || 'A' COLLATE NOCASE) + (" + a_1m + " || 'b' = " + a_1m +
                       " || 'B' COLLATE NOCASE)",
         "2"},
        {"RTRIM", "(" + a_1m + " || 'a' = " + a_1m + " || 'a ' COLLATE RTRIM) + (" + a_1m + " || 'b' = " + a_1m +
                      " || 'b  ' COLLATE RTRIM)",
         "2"},
    };
    const std::string stopped = "the query ran longer than 0 s and was stopped";
    for (const Case& c : cases) {
        {
            ScopedPageQueryLimits in_time(db.handle(), page_query_limits());
            EXPECT_EQ(answer_of(db, c.expression), c.in_time) << c.what;
            EXPECT_TRUE(in_time.check_in_time()) << c.what;
        }
        ScopedPageQueryLimits limits(db.handle(), {.deadline = 0ms});
        auto statement = db.prepare("SELECT " + c.expression);
        ASSERT_TRUE(statement) << c.what;
        const auto has_row = statement->step();
        const Status in_time = limits.check_in_time();
        ASSERT_FALSE(has_row && in_time) << c.what;
        EXPECT_EQ(has_row ? in_time.error().text() : limits.explain(has_row.error()).text(), stopped) << c.what;
    }
    // Outside a page query the collations compare in full again.
    EXPECT_EQ(answer_of(db, cases[2].expression), "2");
}

TEST_F(PageQueryLimitsTest, PastTheDeadlineARowStopsAtItsNextLongValue) {
    // 50 texts of 1 MB built in one row, with no read of the clock between
    // them: the first one the row builds past the deadline ends it.
    std::string built = "0";
    for (int i = 0; i < 50; ++i) built += fmt::format(" + length(printf('%.*c', 1000000 + {}, 'x') || rowid)", i);
    auto statement = db.prepare("SELECT " + built + " FROM event_logs LIMIT 1");
    ASSERT_TRUE(statement);
    ScopedPageQueryLimits limits(db.handle(), {.deadline = 0ms});
    const sqlite3_int64 used = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
    const auto has_row = statement->step();
    ASSERT_FALSE(has_row);
    EXPECT_EQ(limits.explain(has_row.error()).text(), "the query ran longer than 0 s and was stopped");
    EXPECT_LT(sqlite3_memory_highwater(0) - used, 4 << 20);
}

TEST_F(PageQueryLimitsTest, OneDeadlineCoversEveryStatementOfAQuery) {
    set_page_query_limits({.deadline = 2s});
    // A grouped, sorted column beside rowid: the page's plan runs one
    // statement after another while its first reads come out short.
    std::string runaway = "(SELECT t0.log_name FROM event_logs t0";
    std::string sum = "t0.event_id";
    for (int i = 1; i < 30; ++i) {
        runaway += fmt::format(", event_logs t{}", i);
        sum += fmt::format(" + t{}.event_id", i);
    }
    runaway += " WHERE " + sum + " < 0)";
    ColumnSpec id;
    id.calcColumn = "rowid";
    id.selectAlias = "Id";
    ColumnSpec grouped;
    grouped.calcColumn = runaway;
    grouped.selectAlias = "X";
    grouped.orderBy = SortDirection::Asc;
    const QueryOptions options{"event_logs", {id, grouped}, 25, 0};
    const auto planned = plan_table_query(options, "event_logs", read_table_facts(db, "event_logs"));
    ASSERT_TRUE(planned);
    ASSERT_EQ(plan_name(planned->plan), "prefix groups");

    const auto started = std::chrono::steady_clock::now();
    const auto answer = answer_table_query(db, options, "event_logs");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), "the query ran longer than 2 s and was stopped");
    EXPECT_LT(elapsed, 3500ms);
}

TEST_F(PageQueryLimitsTest, AnOverLargeAnswerFailsWhileMemoryStaysBounded) {
    // The limits the program runs with. Unbounded, 300 rows of 1 MiB would
    // make an answer of 300 MiB. (A blob of N zero bytes in hexadecimal is a
    // text of 2N characters.)
    for (std::size_t size : {std::size_t{512} << 10, (std::size_t{1} << 20) - 8}) {
        const auto rows = query(fmt::format("rowid || hex(zeroblob({}))", size / 2));
        ASSERT_FALSE(rows) << size;
        EXPECT_EQ(rows.error().text(), "the answer is larger than 64 MiB") << size;
    }
    // A value over the length limit stops while it is built.
    for (std::size_t extra = 0; extra < 8; ++extra) {
        const auto rows = query(fmt::format("rowid || hex(zeroblob({}))", (std::size_t{1} << 19) + extra));
        ASSERT_FALSE(rows) << extra;
        EXPECT_EQ(rows.error().text(), "the query builds a value larger than 1 MiB") << extra;
    }
    const long peak_mib = testing::peak_resident_mib();
    ASSERT_GE(peak_mib, 0);
    std::printf("peak resident memory: %ld MiB\n", peak_mib);
    EXPECT_LT(peak_mib, 256);
}

}  // namespace
}  // namespace kestrune
