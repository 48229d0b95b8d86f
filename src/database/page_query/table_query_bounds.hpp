// What one table query from the pages may build. The expressions, aliases
// and filters come in a message of any size, and each expression is written
// into the statement up to three times and once per filter, so the parts are
// checked before anything is built: a message of any size or shape then costs
// at most what these allow. The pages' own queries stay far inside them.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/result.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

inline constexpr std::size_t kLongestCalcColumn = 8 << 10;
inline constexpr std::size_t kLongestSelectAlias = 1 << 10;
inline constexpr std::size_t kMostQueryColumns = 100;
inline constexpr std::size_t kMostQueryFilters = 1000;
inline constexpr std::size_t kLongestQueryStatement = 256 << 10;

// Fails with a text that names the bound: "a calcColumn is longer than 8 KiB",
// "a selectAlias is longer than 1 KiB", "the query has more than 100 columns",
// "the query has more than 1000 filters".
Status check_table_query_bounds(const QueryOptions& options);

// Fails with "the query's statement is longer than 256 KiB".
Status check_statement_length(std::string_view sql);

}  // namespace kestrune
