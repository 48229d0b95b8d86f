/*
 * Keeps a side table of the times at which the event table holds fully alike rows.
 * repeated_events_record supplies the names from which the check, the first fill and both triggers
 * build their SQL. create_repeated_events fills the table from existing rows and adds the triggers
 * in one transaction; from then on the triggers extend it with each write.
 */
#include "database/indexes/repeated_events.hpp"

#include <fmt/format.h>

#include "database/indexes/table_indexes.hpp"
#include "database/spine/transaction.hpp"

namespace kestrune {
namespace {

std::string inserted_trigger(std::string_view table) { return fmt::format("{}_repeated_event_inserted", table); }
std::string updated_trigger(std::string_view table) { return fmt::format("{}_repeated_event_updated", table); }

// The trigger's condition and body: another row alike in every column, found
// through the time index, and the new row's time noted. IS compares as GROUP
// BY does: NULLs alike, each column in its own collation.
std::string note_repeated_event(std::string_view table, const RepeatedEventsRecord& record) {
    // The time column is left out because the trigger's query already compares it with "=", which
    // the WHEN guard makes sufficient by excluding NULL. The other columns may be NULL and need
    // IS. The row itself is already in the table when an AFTER trigger runs, hence the rowid test.
    std::string alike;
    for (const std::string& column : record.alike)
        if (column != record.time_column) alike += fmt::format(" AND {0} IS NEW.{0}", column);
    return fmt::format(
        "WHEN NEW.{time} IS NOT NULL AND EXISTS (SELECT 1 FROM {table} WHERE {time} = NEW.{time} AND rowid <> "
        "NEW.rowid{alike}) BEGIN INSERT OR IGNORE INTO {record} ({time}) VALUES (NEW.{time}); END",
        fmt::arg("table", table), fmt::arg("time", record.time_column), fmt::arg("alike", alike),
        fmt::arg("record", record.table));
}

}  // namespace

// The names go into SQL text unquoted, so they must stay plain identifiers. The time column must
// also be listed among the alike columns, as the triggers and the fill rely on it.
std::optional<RepeatedEventsRecord> repeated_events_record(std::string_view table) {
    if (!same_sql_name(table, "event_logs")) return std::nullopt;
    return RepeatedEventsRecord{
        "event_logs_repeated_events",
        "time_created",
        {"time_created", "provider_name", "log_name", "level_display_name", "event_id", "message"}};
}

bool has_repeated_events(Connection& connection, std::string_view table) {
    const std::optional<RepeatedEventsRecord> record = repeated_events_record(table);
    if (!record) return false;
    // All three names must be there: a record table without its triggers would miss later writes,
    // so a partial set counts as absent.
    auto statement = connection.prepare_cached("SELECT count(*) FROM sqlite_master WHERE name IN (?1, ?2, ?3)");
    if (!statement || !statement->bind_text(1, record->table) || !statement->bind_text(2, inserted_trigger(table)) ||
        !statement->bind_text(3, updated_trigger(table)))
        return false;
    return statement->step().value_or(false) && statement->column_int64(0) == 3;
}

Status create_repeated_events(Connection& connection, std::string_view table) {
    const std::optional<RepeatedEventsRecord> record = repeated_events_record(table);
    // This check runs before the write lock is taken, so another connection may create the record
    // in between. IF NOT EXISTS and OR IGNORE let the statements pass over what is already there.
    if (!record || has_repeated_events(connection, table)) return {};
    // Joined by commas, the list serves both the fill's GROUP BY and the update trigger's column
    // list. If one time holds rows A, A, B, B, the fill finds two groups and OR IGNORE stores the
    // time once; with only A and B, each group counts 1 and nothing is stored.
    std::string alike;
    for (const std::string& column : record->alike) alike += (alike.empty() ? "" : ", ") + column;
    // NULL is no key of the record: readers look NULL times up always.
    const std::string statements[] = {
        fmt::format("CREATE TABLE IF NOT EXISTS {} ({} DATETIME PRIMARY KEY) WITHOUT ROWID", record->table,
                    record->time_column),
        fmt::format("INSERT OR IGNORE INTO {record} ({time}) SELECT {time} FROM {table} WHERE {time} IN (SELECT "
                    "{time} FROM {table} WHERE {time} IS NOT NULL GROUP BY {time} HAVING count(*) > 1) GROUP BY "
                    "{alike} HAVING count(*) > 1",
                    fmt::arg("table", table), fmt::arg("time", record->time_column), fmt::arg("alike", alike),
                    fmt::arg("record", record->table)),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER INSERT ON {} {}", inserted_trigger(table), table,
                    note_repeated_event(table, *record)),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER UPDATE OF {} ON {} {}", updated_trigger(table), alike,
                    table, note_repeated_event(table, *record)),
    };
    // Taking the write lock before the fill keeps other writers out until the triggers are
    // committed, so no row can slip in between the two unrecorded.
    Result<Transaction> transaction = Transaction::begin_immediate(connection);
    if (!transaction) return fail(transaction.error());
    for (const std::string& statement : statements)
        if (Status done = connection.exec(statement); !done) return done;
    return transaction->commit();
}

}  // namespace kestrune
