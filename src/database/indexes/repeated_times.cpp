/*
 * Keeps a side table of the times that more than one row of the event table holds, whatever their
 * other columns say. The record's names feed the presence check, the first fill and the triggers.
 * create_repeated_times does the fill and adds the triggers in one transaction, after which each
 * insert or change of time maintains the table.
 */
#include "database/indexes/repeated_times.hpp"

#include <fmt/format.h>

#include "database/indexes/table_indexes.hpp"
#include "database/spine/transaction.hpp"

namespace kestrune {
namespace {

std::string inserted_trigger(std::string_view table) { return fmt::format("{}_repeated_time_inserted", table); }
std::string updated_trigger(std::string_view table) { return fmt::format("{}_repeated_time_updated", table); }

// The trigger body that notes the new row's time when another row holds it.
std::string note_repeated_time(std::string_view table, const RepeatedTimesRecord& record) {
    // An AFTER trigger already sees the new row in the table, so without the rowid test each row
    // would match itself and every time would be recorded. OR IGNORE covers a third row at a time
    // that the second one already recorded.
    return fmt::format(
        "WHEN NEW.{column} IS NOT NULL AND EXISTS (SELECT 1 FROM {table} WHERE {column} = NEW.{column} AND rowid <> "
        "NEW.rowid) BEGIN INSERT OR IGNORE INTO {record} ({column}) VALUES (NEW.{column}); END",
        fmt::arg("table", table), fmt::arg("column", record.column), fmt::arg("record", record.table));
}

}  // namespace

std::optional<RepeatedTimesRecord> repeated_times_record(std::string_view table) {
    // Matches the table name without regard to case; a table that gets nullopt here has no record,
    // and creating one for it succeeds without doing anything.
    if (!same_sql_name(table, "event_logs")) return std::nullopt;
    return RepeatedTimesRecord{"event_logs_repeated_times", "time_created"};
}

bool has_repeated_times(Connection& connection, std::string_view table) {
    const std::optional<RepeatedTimesRecord> record = repeated_times_record(table);
    if (!record) return false;
    // Counts the table and both triggers together, so a set with one of them gone reads as absent
    // and create_repeated_times runs its statements again.
    auto statement = connection.prepare_cached("SELECT count(*) FROM sqlite_master WHERE name IN (?1, ?2, ?3)");
    if (!statement || !statement->bind_text(1, record->table) || !statement->bind_text(2, inserted_trigger(table)) ||
        !statement->bind_text(3, updated_trigger(table)))
        return false;
    return statement->step().value_or(false) && statement->column_int64(0) == 3;
}

Status create_repeated_times(Connection& connection, std::string_view table) {
    const std::optional<RepeatedTimesRecord> record = repeated_times_record(table);
    // The check precedes the lock, so a second connection may get here too; the IF NOT EXISTS and
    // OR IGNORE clauses make its run harmless. For rows at times 5, 5, 7 and NULL, the fill stores
    // only 5.
    if (!record || has_repeated_times(connection, table)) return {};
    // NULL is no key of the record: readers look NULL times up always.
    const std::string statements[] = {
        fmt::format("CREATE TABLE IF NOT EXISTS {} ({} DATETIME PRIMARY KEY) WITHOUT ROWID", record->table,
                    record->column),
        fmt::format("INSERT OR IGNORE INTO {record} ({column}) SELECT {column} FROM {table} WHERE {column} IS NOT "
                    "NULL GROUP BY {column} HAVING count(*) > 1",
                    fmt::arg("table", table), fmt::arg("column", record->column), fmt::arg("record", record->table)),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER INSERT ON {} {}", inserted_trigger(table), table,
                    note_repeated_time(table, *record)),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER UPDATE OF {} ON {} {}", updated_trigger(table),
                    record->column, table, note_repeated_time(table, *record)),
    };
    // The lock is held from before the fill until the triggers are committed. Were it taken later,
    // a row written after the fill and before the triggers could repeat a time without being
    // recorded.
    Result<Transaction> transaction = Transaction::begin_immediate(connection);
    if (!transaction) return fail(transaction.error());
    for (const std::string& statement : statements)
        if (Status done = connection.exec(statement); !done) return done;
    return transaction->commit();
}

}  // namespace kestrune
