// What a table's file already holds: its columns, its indexes and the names
// in use, as a dynamic index build needs to know them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.hpp"

namespace kestrune {

// The table's own columns as declared; never the rowid, which is no column.
std::vector<std::string> table_columns(Connection& connection, std::string_view table);

// The name of an index of the table whose keys are exactly these columns
// (compared without regard to case), ascending, in the default collation
// and over every row; none when there is no such index.
std::optional<std::string> index_over_columns(Connection& connection, std::string_view table,
                                              const std::vector<std::string>& columns);

// Whether any table, index, view or trigger of the file has this name.
bool is_schema_name_taken(Connection& connection, std::string_view name);

}  // namespace kestrune
