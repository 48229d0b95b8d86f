/*
 * Checks the INSERT ... ON CONFLICT text that upsert_statement builds and what upsert_row does
 * with it on a real connection. A successful upsert_row gives the number of changed rows; a failed
 * one gives an error that names the table and, when a statement or an identifier was at fault,
 * carries the reason as its cause. The fixture opens an empty in-memory database for each test and
 * creates three tables, each suited to a different form or failure.
 */
#include "database/spine/upsert.hpp"

#include <gtest/gtest.h>

#include "database/spine/connection.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

// Upsert needs no key or pool: a plain in-memory database shows the forms.
class UpsertTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body when an assertion fails here, so the tests may use db_
    // without checking it.
    void SetUp() override {
        auto opened = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(opened);
        db_.emplace(std::move(*opened));
        // user_preferences has a column beside its key, so an upsert can update it; t has only its
        // key, which leaves nothing to update. In m, the INTEGER PRIMARY KEY accepts nothing but
        // integers, which one error case uses.
        ASSERT_TRUE(db_->exec("CREATE TABLE user_preferences (key TEXT PRIMARY KEY, value TEXT);"
                              "CREATE TABLE t (a TEXT PRIMARY KEY);"
                              "CREATE TABLE m (x INTEGER PRIMARY KEY, r REAL, b BLOB, n TEXT);"));
    }
    // Expects a query that yields at least one row and reads its first column. EXPECT is used
    // because GoogleTest's ASSERT macros return without a value and do not compile in a function
    // that returns one.
    std::int64_t count(std::string_view sql) {
        auto statement = db_->prepare(sql);
        EXPECT_TRUE(statement);
        EXPECT_TRUE(statement->step().value_or(false));
        return statement->column_int64(0);
    }
    // Empty until SetUp has opened the connection, because opening can fail and gives its result
    // as an expected value.
    std::optional<Connection> db_;
};

// Placeholders are numbered in the order of the values. The columns outside the key are assigned
// from excluded, SQLite's name for the row that could not be inserted.
TEST_F(UpsertTest, StatementForms) {
    EXPECT_EQ(upsert_statement("user_preferences", {"key"}, {{"key", std::string("k")}, {"value", std::string("v")}}),
              "INSERT INTO user_preferences (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
              "excluded.value");
    // With only key columns there is nothing to assign, so the conflict clause becomes DO NOTHING.
    EXPECT_EQ(upsert_statement("t", {"a"}, {{"a", std::string("x")}}),
              "INSERT INTO t (a) VALUES (?1) ON CONFLICT (a) DO NOTHING");
    // Key comparison is exact: a column differing only in case is assigned.
    EXPECT_EQ(upsert_statement("t", {"A", "b"}, {{"a", nullptr}, {"b", nullptr}, {"c", nullptr}}),
              "INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3) ON CONFLICT (A, b) DO UPDATE SET a = excluded.a, c = "
              "excluded.c");
}

TEST_F(UpsertTest, InsertThenUpdateKeepsOneRow) {
    // Both ways of preparing must give the same counts. They share one database, so the table is
    // emptied first; otherwise the second pass would start with an update instead of an insert.
    for (StatementReuse reuse : {StatementReuse::Cached, StatementReuse::Fresh}) {
        ASSERT_TRUE(db_->exec("DELETE FROM user_preferences"));
        EXPECT_EQ(upsert_row(*db_, "user_preferences", {"key"}, {{"key", std::string("THEME")}, {"value", std::string("A")}}, reuse),
                  1);
        EXPECT_EQ(upsert_row(*db_, "user_preferences", {"key"}, {{"key", std::string("THEME")}, {"value", std::string("B")}}, reuse),
                  1);
        // Identical values still count as one changed row.
        EXPECT_EQ(upsert_row(*db_, "user_preferences", {"key"}, {{"key", std::string("THEME")}, {"value", std::string("B")}}, reuse),
                  1);
        EXPECT_EQ(count("SELECT count(*) FROM user_preferences"), 1);
        // The row count alone would also be 1 if the second write had been ignored; this shows
        // that B replaced A.
        EXPECT_EQ(count("SELECT count(*) FROM user_preferences WHERE value = 'B'"), 1);
    }
}

TEST_F(UpsertTest, AConditionalUpdateLeavesTheStoredRowWhereItDoesNotHold) {
    // Holds when the stored value equals the incoming one. IS, unlike =, is also true when both
    // sides are NULL.
    const char* same_stamp = "user_preferences.value IS excluded.value";
    EXPECT_EQ(upsert_statement("user_preferences", {"key"}, {{"key", nullptr}, {"value", nullptr}}, same_stamp),
              "INSERT INTO user_preferences (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
              "excluded.value WHERE user_preferences.value IS excluded.value");
    // Without an update there is no place for the condition, so it is dropped.
    EXPECT_EQ(upsert_statement("t", {"a"}, {{"a", nullptr}}, same_stamp),
              "INSERT INTO t (a) VALUES (?1) ON CONFLICT (a) DO NOTHING");
    const auto write = [&](const char* value) {
        return upsert_row(*db_, "user_preferences", {"key"}, {{"key", std::string("K")}, {"value", std::string(value)}},
                          StatementReuse::Cached, same_stamp);
    };
    EXPECT_EQ(write("A"), 1);  // inserted
    EXPECT_EQ(write("A"), 1);  // the condition holds: updated
    EXPECT_EQ(write("B"), 0);  // it does not: the stored row stays
    // The stored A shows that the refused write of B changed nothing, and did not merely report 0.
    EXPECT_EQ(count("SELECT count(*) FROM user_preferences WHERE key = 'K' AND value = 'A'"), 1);
}

// A conflict under DO NOTHING changes no row and counts 0, whereas an update with identical values
// counts 1. A caller cannot take 0 for a failure, which comes back as an error instead.
TEST_F(UpsertTest, DoNothingCountsZeroForAnExistingRow) {
    EXPECT_EQ(upsert_row(*db_, "t", {"a"}, {{"a", std::string("x")}}), 1);
    EXPECT_EQ(upsert_row(*db_, "t", {"a"}, {{"a", std::string("x")}}), 0);
}

TEST_F(UpsertTest, EmptyValuesTouchNothingAndEmptyKeysFail) {
    // Having no values counts as success with 0 rows, even for a table that does not exist and
    // with no keys, so this check comes before the one for keys and before any SQL runs.
    EXPECT_EQ(upsert_row(*db_, "no_such_table", {}, {}), 0);
    EXPECT_EQ(upsert_row(*db_, "no_such_table", {"a"}, {}), 0);
    // An empty key list with values is refused with a message of its own, not with the general one
    // for a failed upsert.
    auto refused = upsert_row(*db_, "t", {}, {{"a", std::string("x")}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Primary key columns required for upsert on table 't'");
    EXPECT_EQ(count("SELECT count(*) FROM t"), 0);
}

TEST_F(UpsertTest, DatabaseErrorsComeBackAsTheCause) {
    struct Case {
        std::string table;
        std::vector<std::string> keys;
        std::vector<ColumnValue> values;
        std::string cause_part;
    };
    // The causes come from SQLite, so only a telling part of each is compared. In the third case
    // value has no unique constraint, so SQLite refuses it as a conflict target; in the last, a
    // text that is no number cannot become the INTEGER PRIMARY KEY.
    std::vector<Case> cases = {
        {"missing", {"a"}, {{"a", std::string("x")}}, "no such table"},
        {"t", {"a"}, {{"zz", std::string("x")}}, "zz"},
        // A key list that is not the table's key goes to SQLite unchanged.
        {"user_preferences", {"value"}, {{"key", std::string("k")}, {"value", std::string("v")}}, "ON CONFLICT"},
        {"m", {"x"}, {{"x", std::string("not a number")}}, "datatype mismatch"},
    };
    for (const auto& c : cases) {
        auto failed = upsert_row(*db_, c.table, c.keys, c.values);
        ASSERT_FALSE(failed) << c.table;
        EXPECT_EQ(failed.error().message, "Failed to upsert row into '" + c.table + "'");
        // Checked before the next line dereferences the cause.
        ASSERT_TRUE(failed.error().cause);
        EXPECT_NE(failed.error().cause->message.find(c.cause_part), std::string::npos) << failed.error().cause->message;
    }
}

TEST_F(UpsertTest, IdentifiersOutsideThePatternAreRefusedBeforeAnyStatement) {
    // Identifiers become part of the SQL text, where no placeholder can stand for them. A space, a
    // leading digit, an empty name and quotes are each refused, and the cause repeats the name.
    for (std::string bad : {"t; DROP TABLE t", "a b", "1a", "", "\"a\""}) {
        auto failed = upsert_row(*db_, "t", {"a"}, {{bad, std::string("x")}});
        ASSERT_FALSE(failed) << bad;
        EXPECT_EQ(failed.error().message, "Failed to upsert row into 't'");
        EXPECT_EQ(failed.error().cause->message, "invalid SQL identifier '" + bad + "'");
    }
    // The table name and the key columns must pass as well, not only the columns of the values.
    EXPECT_FALSE(upsert_row(*db_, "t x", {"a"}, {{"a", std::string("x")}}));
    EXPECT_FALSE(upsert_row(*db_, "t", {"a)"}, {{"a", std::string("x")}}));
    // The count also shows that t still exists and that no refused call inserted a row.
    EXPECT_EQ(count("SELECT count(*) FROM t"), 0);
}

TEST_F(UpsertTest, ValuesKeepTheirTypes) {
    // -9000000000 does not fit in 32 bits, so a narrowing on the way in or out would change it.
    // The other values cover a real, a blob and NULL, the last in a TEXT column.
    ASSERT_EQ(upsert_row(*db_, "m", {"x"},
                         {{"x", std::int64_t{-9000000000}}, {"r", 2.5}, {"b", Bytes{0x0A, 0xFF}}, {"n", nullptr}}),
              1);
    auto statement = db_->prepare("SELECT typeof(x), typeof(r), typeof(b), typeof(n), x, hex(b) FROM m");
    // The first operand keeps step() from being called on a statement that failed to prepare.
    ASSERT_TRUE(statement && statement->step().value_or(false));
    EXPECT_EQ(statement->column_text(0), "integer");
    EXPECT_EQ(statement->column_text(1), "real");
    EXPECT_EQ(statement->column_text(2), "blob");
    EXPECT_EQ(statement->column_text(3), "null");
    EXPECT_EQ(statement->column_int64(4), -9000000000);
    EXPECT_EQ(statement->column_text(5), "0AFF");
}

// The three upserts differ only in their bound value, so they share one cached statement. The
// Fresh call runs the same SQL without adding an entry, and the four rows 0, 1, 2 and fresh show
// that it did run.
TEST_F(UpsertTest, ReusedStatementIsKeptInTheConnectionCache) {
    EXPECT_EQ(db_->cached_statements(), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(upsert_row(*db_, "t", {"a"}, {{"a", std::to_string(i)}}));
    EXPECT_EQ(db_->cached_statements(), 1u);
    ASSERT_TRUE(upsert_row(*db_, "t", {"a"}, {{"a", std::string("fresh")}}, StatementReuse::Fresh));
    EXPECT_EQ(db_->cached_statements(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM t"), 4);
}

}  // namespace
}  // namespace kestrune
