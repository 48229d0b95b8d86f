// How many calls one row of a page query's statement may make. The engine
// reads the clock only between rows, so everything one row computes runs to
// its end: each call works in proportion to its values (up to the 1 MiB
// length limit, about a millisecond each), and hundreds of them in a row ran
// for seconds past the deadline (3,690 upper() of 1 MB texts in one row,
// 42 s). The pages' own statements make a few calls each; a column a person
// writes, a handful more, repeated once per ticked value in a filter.
#pragma once

#include <cstddef>

#include "core/result.hpp"

struct sqlite3_stmt;

namespace kestrune {

inline constexpr std::size_t kMostStatementCalls = 1000;

// The prepared program's calls: each function, aggregate step and "||"
// concatenation it holds, once however often it runs.
Result<std::size_t> statement_calls(sqlite3_stmt* statement);

// Fails with "the query makes more than 1000 function calls" past the bound.
Status check_statement_calls(sqlite3_stmt* statement);

}  // namespace kestrune
