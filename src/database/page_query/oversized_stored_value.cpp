/*
 * Finds a stored value above a byte limit, so that an error text can name its column and row. The
 * table is worked out from the connection's file name, its columns from a prepared statement, and
 * octet_length tests the values. The last finding for each table, even that there was none, is
 * kept process-wide with the data version it was made at, so an unchanged table is not searched
 * again. After a change, the row found before is tested first, and the table is searched only if
 * that row no longer qualifies.
 */
#include "database/page_query/oversized_stored_value.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/table_data_version.hpp"

namespace kestrune {
namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, Finalize>;

Result<StatementHandle> prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* prepared = nullptr;
    StatementHandle statement(nullptr);
    const int status = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr);
    // Takes ownership before the status is looked at, so both ways out finalize whatever was
    // prepared.
    statement.reset(prepared);
    if (status != SQLITE_OK) return fail(sqlite3_errmsg(db));
    return statement;
}

// Steps once: true with a row, false at the end.
Result<bool> step(sqlite3* db, sqlite3_stmt* statement) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    // The message describes the connection's latest failed call, so it is read before another call
    // can replace it.
    return fail(sqlite3_errmsg(db));
}

std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

// The schema's table that the connection's file holds (one file per table,
// "{table}.db"). The name is SQLite's UTF-8, compared as bytes: no
// conversion to the system's path encoding.
std::optional<std::string_view> table_of(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr) return std::nullopt;
    // An in-memory or temporary database has an empty name, which matches no table, as a match
    // needs at least the 3 bytes of ".db".
    std::string_view name(file);
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // The length test makes name and suffix cover the whole file name: for a table task_info,
    // "task_info.db" has 9 + 3 = 12 bytes and matches, while "task_info_old.db" has 16 and does
    // not, though it starts and ends alike.
    for (const TableDescriptor& table : table_descriptors())
        if (name.size() == table.name.size() + 3 && name.starts_with(table.name) && name.ends_with(".db"))
            return table.name;
    return std::nullopt;
}

// The table's columns as the file has them; the page's authorizer allows
// reading them, where it refuses the schema pragmas.
Result<std::vector<std::string>> columns_of(sqlite3* db, std::string_view table) {
    // Preparing alone makes the column names known, so the statement is never stepped.
    auto statement = prepare(db, fmt::format("SELECT * FROM {} LIMIT 0", quoted(table)));
    if (!statement) return fail(statement.error());
    std::vector<std::string> columns;
    for (int i = 0; i < sqlite3_column_count(statement->get()); ++i)
        columns.emplace_back(sqlite3_column_name(statement->get(), i));
    return columns;
}

// Every test shares parameter ?1, so one bind serves them all. octet_length counts bytes, not
// characters, and gives NULL for a NULL value, which never passes as over the limit.
std::string over_limit(std::string_view column) { return fmt::format("octet_length({}) > ?1", quoted(column)); }

// The first column of the row whose value is over the limit; nothing when
// none is (or the row is gone).
Result<std::optional<std::string>> oversized_column(sqlite3* db, std::string_view table,
                                                    const std::vector<std::string>& columns, std::int64_t rowid,
                                                    std::size_t value_bytes) {
    std::string tests;
    for (const std::string& column : columns) tests += (tests.empty() ? "" : ", ") + over_limit(column);
    // One result per column, in the order of the list, so result i belongs to columns[i]. A test
    // that is NULL reads as 0 below, the same as false.
    auto statement = prepare(db, fmt::format("SELECT {} FROM {} WHERE rowid = ?2", tests, quoted(table)));
    if (!statement) return fail(statement.error());
    sqlite3_bind_int64(statement->get(), 1, static_cast<sqlite3_int64>(value_bytes));
    sqlite3_bind_int64(statement->get(), 2, rowid);
    auto row = step(db, statement->get());
    if (!row) return fail(row.error());
    if (!*row) return std::optional<std::string>();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sqlite3_column_int64(statement->get(), static_cast<int>(i)) != 0) return std::optional(columns[i]);
    return std::optional<std::string>();
}

// The newest row holding a value over the limit in any column.
Result<std::optional<std::int64_t>> newest_oversized_row(sqlite3* db, std::string_view table,
                                                         const std::vector<std::string>& columns,
                                                         std::size_t value_bytes) {
    std::string tests;
    for (const std::string& column : columns) tests += (tests.empty() ? "" : " OR ") + over_limit(column);
    // Walks rowids from the highest down and stops at the first match; when no value is over the
    // limit, it has to test every row.
    auto statement = prepare(
        db, fmt::format("SELECT rowid FROM {} WHERE {} ORDER BY rowid DESC LIMIT 1", quoted(table), tests));
    if (!statement) return fail(statement.error());
    sqlite3_bind_int64(statement->get(), 1, static_cast<sqlite3_int64>(value_bytes));
    auto row = step(db, statement->get());
    if (!row) return fail(row.error());
    if (!*row) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(sqlite3_column_int64(statement->get(), 0));
}

// What the last search of a table found, for the data version it ran at.
struct Finding {
    // 0 stands for a version that could not be had; such a finding is never returned as current.
    std::uint64_t file_id = 0;
    std::uint64_t version = 0;
    std::optional<OversizedStoredValue> value;
};

// Held only while a finding is copied in or out, not during a search. Two threads may therefore
// search the same table at once, and the one that finishes last leaves its finding.
std::mutex findings_mutex;
std::map<std::string, Finding, std::less<>> findings;  // by table

// Returns a copy, which stays valid after the lock is released and another thread replaces the
// entry.
std::optional<Finding> last_finding(std::string_view table) {
    std::lock_guard lock(findings_mutex);
    const auto found = findings.find(table);
    if (found == findings.end()) return std::nullopt;
    return found->second;
}

void keep_finding(std::string_view table, Finding finding) {
    std::lock_guard lock(findings_mutex);
    findings.insert_or_assign(std::string(table), std::move(finding));
}

}  // namespace

// Gives nothing when the connection's file is not one of the schema's tables, and an error when a
// statement fails.
Result<std::optional<OversizedStoredValue>> find_oversized_stored_value(sqlite3* db, std::size_t value_bytes) {
    const auto table = table_of(db);
    if (!table) return std::optional<OversizedStoredValue>();
    Finding now;
    // The version is read before the search: a write that lands during it leaves the finding under
    // the older version, so the next call looks again.
    if (const auto version = table_data_version(*table)) {
        now.file_id = version->file_id();
        now.version = version->current();
    }
    const std::optional<Finding> last = last_finding(*table);
    if (last && now.file_id != 0 && last->file_id == now.file_id && last->version == now.version) return last->value;

    auto columns = columns_of(db, *table);
    if (!columns) return fail(columns.error());
    // The row found last is looked at first: one look-up while it stays.
    if (last && last->value) {
        // The column is worked out afresh, as the row may have changed and another of its columns
        // may now be the first over the limit.
        auto column = oversized_column(db, *table, *columns, last->value->rowid, value_bytes);
        if (!column) return fail(column.error());
        if (*column) now.value = OversizedStoredValue{**column, last->value->rowid};
    }
    if (!now.value) {
        auto rowid = newest_oversized_row(db, *table, *columns, value_bytes);
        if (!rowid) return fail(rowid.error());
        if (*rowid) {
            // The search gave only the rowid, so a second look-up names the column. If the row is
            // gone by then, the finding stays empty.
            auto column = oversized_column(db, *table, *columns, **rowid, value_bytes);
            if (!column) return fail(column.error());
            if (*column) now.value = OversizedStoredValue{**column, **rowid};
        }
    }
    // Reached only when every statement succeeded; a failed search leaves the earlier finding in
    // place.
    keep_finding(*table, now);
    return now.value;
}

// If the search itself fails, it is unknown whether the value was stored or built, so the text
// allows for both. If it succeeds and finds nothing stored over the limit, the query must have
// built the value.
std::string value_too_large_text(sqlite3* db, std::size_t value_bytes) {
    const auto found = find_oversized_stored_value(db, value_bytes);
    if (!found) return fmt::format("the query reads or builds a value larger than {}", size_text(value_bytes));
    if (!*found) return fmt::format("the query builds a value larger than {}", size_text(value_bytes));
    return fmt::format("the value stored in column {} of row {} is larger than {}", (*found)->column, (*found)->rowid,
                       size_text(value_bytes));
}

}  // namespace kestrune
