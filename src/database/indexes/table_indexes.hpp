// What a table's file holds besides its rows: its declared columns, its
// indexes and the names in use, as index builds and query plans need them.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct TableColumn {
    std::string name;
    std::string type;          // as declared
    bool primary_key = false;  // the table's key, or part of it
};

// The table's own columns as declared; never the rowid, which is no column.
std::vector<TableColumn> table_columns(Connection& connection, std::string_view table);

// One key of an index: a column name ("" for an expression) and its direction.
struct IndexColumn {
    std::string name;
    bool descending = false;

    IndexColumn(std::string column, bool desc = false) : name(std::move(column)), descending(desc) {}
    IndexColumn(const char* column) : name(column) {}
    auto operator<=>(const IndexColumn&) const = default;
};

struct TableIndex {
    std::string name;
    std::vector<IndexColumn> keys;  // in order
    bool plain = true;              // over every row, every key in the default collation
    bool unique = false;
};

std::vector<TableIndex> table_indexes(Connection& connection, std::string_view table);

// Both, read together for one query's plans, and whether the file holds the
// table's record of repeated events (repeated_events.hpp).
struct TableFacts {
    std::vector<TableColumn> columns;
    std::vector<TableIndex> indexes;
    bool repeated_events = false;
};
TableFacts read_table_facts(Connection& connection, std::string_view table);

// Whether any table, index, view or trigger of the file has this name; the
// database's error when the schema could not be read.
Result<bool> is_schema_name_taken(Connection& connection, std::string_view name);

// SQLite's comparison of names: ASCII letters without regard to case.
bool same_sql_name(std::string_view a, std::string_view b);

}  // namespace kestrune
