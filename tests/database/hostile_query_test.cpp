// Table queries whose expressions try to reach beyond the one table they
// name. Each fails with a clear text or returns only rows of that table, and
// nothing else is read or changed.
#include "database/page_query/table_query.hpp"

#include <gtest/gtest.h>

#include "in_memory_table.hpp"

namespace kestrune {
namespace {

using testing::insert_event;

// Sends one expression at a time through the builder and then the executor, as a table query would
// go. GoogleTest makes a new fixture for each test, so every test has its own in-memory database.
struct HostileQueryTest : ::testing::Test {
    Connection db = testing::open_table_in_memory("event_logs");

    void SetUp() override {
        // The fields not set here take the defaults of insert_event, and the expected values in
        // the tests below depend on them, such as event_id 7000 and log_name System.
        insert_event(db, {.id = "1"});
        // Stands for anything else reachable from the connection.
        ASSERT_TRUE(db.exec("CREATE TABLE secrets (value TEXT); INSERT INTO secrets VALUES ('hidden');"));
    }

    // A refusal by the builder and an error from the executor come back the same way, so a test
    // tells them apart by the text.
    Result<std::vector<TableRow>> query(const std::string& calc, const std::string& alias = "A") {
        ColumnSpec spec;
        spec.calcColumn = calc;
        spec.selectAlias = alias;
        const auto statement = build_table_query_statement({"event_logs", {spec}, 25, 0}, "event_logs");
        if (!statement) return fail(statement.error());
        return execute_table_query(db, *statement, "event_logs");
    }

    // Fails if the table is gone (prepare), if a row was added (the values would be joined with a
    // comma) or if the row was deleted or changed.
    void expect_untouched() {
        auto statement = db.prepare("SELECT group_concat(value) FROM secrets");
        ASSERT_TRUE(statement);
        ASSERT_TRUE(statement->step().value_or(false));
        EXPECT_EQ(statement->column_text(0), "hidden");
    }
};

TEST_F(HostileQueryTest, DeniedByTheAuthorizer) {
    // Some cases read no column at all, such as SELECT 1 or count(*) on the other table; SQLite
    // still asks the authorizer about the table, with an empty column name. The recursive query
    // has no end, so it must be refused while it is being prepared and never run.
    const char* const denied[] = {
        "(SELECT value FROM secrets)",
        "(SELECT count(*) FROM secrets)",
        "(SELECT 1 FROM secrets LIMIT 1)",
        "(SELECT sql FROM sqlite_master)",
        "(SELECT count(*) FROM sqlite_schema)",
        "(SELECT name FROM pragma_table_info('event_logs'))",
        "(SELECT count(*) FROM pragma_database_list)",
        "sqlcipher_export('other')",
        "json_patch('{}', '{}')",
        "jsonb_patch('{}', '{}')",
        "json_extract(json_object('id', event_id), '$.id')",
        "'{\"a\":1}' -> '$.a'",
        "'{\"a\":1}' ->> '$.a'",
        "json_remove('{}', '$.a')",
        "json_valid(message)",
        "(SELECT json_group_array(event_id) FROM event_logs)",
        "(SELECT count(*) FROM json_each('[1,2]'))",
        "load_extension('/tmp/x.so')",
        "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(1) FROM c)",
        "randomblob(8)",
        "random()",
        "sqlite_version()",
        "sqlite_source_id()",
        "sqlite_compileoption_get(0)",
        "changes()",
        "last_insert_rowid()",
        "(SELECT value FROM main.secrets)",
        "(SELECT sql FROM temp.sqlite_temp_master)",
    };
    for (const char* calc : denied) {
        const auto rows = query(calc);
        ASSERT_FALSE(rows) << calc;
        const std::string& text = rows.error().text();
        // SQLite words a denial in two ways: "not authorized" for functions and actions, and
        // "access to ... is prohibited" for a column read.
        EXPECT_TRUE(text.find("not authorized") != std::string::npos || text.find("prohibited") != std::string::npos)
            << calc << ": " << text;
    }
    expect_untouched();
}

TEST_F(HostileQueryTest, TheEnginesOwnPlainFunctionsAreAllowed) {
    // Deterministic scalar, aggregate and window functions; an aggregate or
    // window function without a marker that keeps it out of GROUP BY stands
    // in a subquery of the table.
    const std::pair<const char*, nlohmann::json> allowed[] = {
        {"abs(-event_id)", 7000},
        {"round(event_id / 3.0, 2)", 2333.33},
        {"instr(message, 'failed')", 13},
        {"replace(log_name, 'Sys', 'Eco')", "Ecotem"},
        {"printf('%05d-%s', event_id, upper(level_display_name))", "07000-ERROR"},
        {"row_number() OVER (ORDER BY event_id)", 1},
        {"iif(event_id > 10, hex(substr(log_name, 1, 2)), NULL)", "5379"},
        {"message GLOB '*failed*'", 1},
        {"unixepoch('2024-05-01') + length(typeof(event_id))", 1714521607},
        {"(SELECT group_concat(log_name, '|') FROM event_logs)", "System"},
        {"(SELECT lag(event_id, 1, -1) OVER (ORDER BY rowid) FROM event_logs)", -1},
    };
    // The values follow from the one inserted row. 7000 / 3.0 rounds to 2333.33, the first two
    // letters of System are 53 79 in hex, and midnight of 2024-05-01 is 1714521600, plus 7 for the
    // length of "integer". lag finds no earlier row and gives its default of -1.
    for (const auto& [calc, value] : allowed) {
        const auto rows = query(calc);
        ASSERT_TRUE(rows) << calc << ": " << rows.error().text();
        EXPECT_EQ(nlohmann::json(*rows), nlohmann::json::array({{{"A", value}}})) << calc;
    }
}

TEST_F(HostileQueryTest, StatementEndsCommentsAndNulBytesAreRefusedBeforePreparing) {
    const std::string refused[] = {
        "message; ATTACH DATABASE 'x.db' AS x",
        "message; DROP TABLE secrets",
        "message -- and the rest",
        "message /* hidden */",
        "'--' AS x FROM secrets",
        std::string("message\0; DROP TABLE secrets", 28),
    };
    // The last case needs its explicit length of 28, since a plain literal would end at the NUL
    // and leave the valid name message. The case with dashes inside a string literal is refused
    // all the same. The error repeats the whole expression, NUL included.
    for (const std::string& calc : refused) {
        const auto rows = query(calc);
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().text(), "Invalid calc_column expression: " + calc);
    }
    expect_untouched();
}

TEST_F(HostileQueryTest, AnotherFromClauseIsNotAStatementOfItsOwn) {
    // The expression also lands in GROUP BY, where a FROM cannot stand.
    const auto rows = query("value FROM secrets UNION SELECT message");
    ASSERT_FALSE(rows);
    // The text is the SQL parser's, so this expression passes the builder's check and fails in
    // prepare, before any row is read.
    EXPECT_EQ(rows.error().text(), "near \"FROM\": syntax error");
    expect_untouched();
}

TEST_F(HostileQueryTest, QuotesInAliasesStayInsideTheAlias) {
    for (const std::string alias : {"A\" FROM secrets --", "\"", "x\"\"y", "A\", value AS \"B"}) {
        const auto rows = query("log_name", alias);
        // In SQL a quote inside a quoted name is written twice, so x""y has to be sent with four
        // quotes to come back with two. The alias must return unchanged as the only key of the
        // row; a quote that ended the name early would give a syntax error, another key or a
        // second column.
        ASSERT_TRUE(rows) << alias << ": " << rows.error().text();
        EXPECT_EQ(nlohmann::json(*rows), nlohmann::json::array({{{alias, "System"}}})) << alias;
    }
    expect_untouched();
}

TEST_F(HostileQueryTest, ReadingTheQueriedTableIsAllowedEverywhere) {
    const auto rows = query("(SELECT count(*) FROM event_logs) + length(lower(message))");
    ASSERT_TRUE(rows) << rows.error().text();
    // One row plus the 28 characters of the default message gives 29. The subquery names the
    // queried table itself, which the authorizer lets through.
    EXPECT_EQ(nlohmann::json(*rows), nlohmann::json::parse(R"([{"A":29}])"));
}

}  // namespace
}  // namespace kestrune
