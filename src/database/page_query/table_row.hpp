// One result row of a table query as the pages receive it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/spine/statement.hpp"

namespace kestrune {

// A JSON object keyed by result column name; its keys print in ascending
// byte order, and of two columns with one name the later one's value stays.
using TableRow = nlohmann::json;

// The current row of `statement`: null, integers and texts as they are (text
// with invalid UTF-8 replaced by U+FFFD), a finite real as a number and any
// other real as null, a blob as lower-case hexadecimal text.
TableRow read_table_row(const Statement& statement, const std::vector<std::string>& column_names);

// About the size of that row in the answer's JSON text: names and values,
// a blob at two digits per byte, a number or null at most 24 characters.
std::size_t table_row_size(const Statement& statement, const std::vector<std::string>& column_names);

}  // namespace kestrune
