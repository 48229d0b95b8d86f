// The one way rows are written: insert, or update the row with the same key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/spine/connection.hpp"
#include "database/spine/sql_value.hpp"

namespace kestrune {

struct ColumnValue {
    std::string column;
    SqlValue value;
};

enum class StatementReuse {
    Cached,  // the connection keeps the prepared statement for the next identical row
    Fresh,   // prepared for this call and finalised when it ends
};

// "INSERT INTO {table} ({columns}) VALUES (?1, ...) ON CONFLICT ({keys})
// DO UPDATE SET c = excluded.c, ..." (or "DO NOTHING" when every column is a
// key column), values bound by position. Table and column names come from
// built-in constants and must be plain identifiers. Never opens or ends a
// transaction. Returns the number of rows changed; an empty values list
// returns 0 without touching the database.
//
// `update_when`, when given, is appended to the update as " WHERE {update_when}":
// a condition, written in the program, on the stored row ("{table}.{column}")
// and the new one ("excluded.{column}"). Where it does not hold, the stored
// row stays as it is and no row changes.
Result<std::int64_t> upsert_row(Connection& connection, std::string_view table,
                                const std::vector<std::string>& key_columns, const std::vector<ColumnValue>& values,
                                StatementReuse reuse = StatementReuse::Cached, std::string_view update_when = {});

// The statement text upsert_row runs.
std::string upsert_statement(std::string_view table, const std::vector<std::string>& key_columns,
                             const std::vector<ColumnValue>& values, std::string_view update_when = {});

// [A-Za-z_][A-Za-z0-9_]*
bool is_sql_identifier(std::string_view name);

}  // namespace kestrune
