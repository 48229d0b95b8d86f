// What a table's file holds besides its rows: its declared columns, its
// indexes and the names in use, as index builds and query plans need them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct TableColumn {
    std::string name;
    std::string type;  // as declared
};

// The table's own columns as declared; never the rowid, which is no column.
std::vector<TableColumn> table_columns(Connection& connection, std::string_view table);

struct TableIndex {
    std::string name;
    std::vector<std::string> columns;  // its keys in order; an expression key is ""
    bool plain = true;                 // over every row, ascending keys, default collation
};

std::vector<TableIndex> table_indexes(Connection& connection, std::string_view table);

// The name of a plain index of the table whose keys are exactly these
// columns (compared without regard to case); none when there is no such index.
std::optional<std::string> index_over_columns(Connection& connection, std::string_view table,
                                              const std::vector<std::string>& columns);

// Whether any table, index, view or trigger of the file has this name; the
// database's error when the schema could not be read.
Result<bool> is_schema_name_taken(Connection& connection, std::string_view name);

// SQLite's comparison of names: ASCII letters without regard to case.
bool same_sql_name(std::string_view a, std::string_view b);

}  // namespace kestrune
