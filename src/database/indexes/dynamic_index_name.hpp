// The name and statement of an index over a query's plain grouping and sort
// columns. The name depends only on the table and the column list, so a
// recurring query finds its index already in place, and the schema's own
// "_dyn_" indexes carry the names this rule gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/indexes/table_indexes.hpp"

namespace kestrune {

// SipHash-1-3 with both keys zero over the bytes.
std::uint64_t siphash13_zero_key(std::string_view bytes);

// Each column in double quotes, a descending one followed by " DESC",
// joined by ", ". A list of ascending columns reads as it always has, so
// their names stay what they were.
std::string index_column_list(const std::vector<IndexColumn>& columns);

// "idx_" + table lower-cased + "_dyn_" + the first 12 lower-case hex digits
// of the hash of the column list followed by one 0xFF byte. A later attempt
// (1, 2, ...) hashes the attempt's number in decimal after that byte too: the
// name for when the earlier ones belong to other indexes (the schema's index
// on substr(message,1,256) carries the name of the list (message)).
std::string dynamic_index_name(std::string_view table, const std::vector<IndexColumn>& columns,
                               unsigned attempt = 0);

// CREATE INDEX IF NOT EXISTS "{name}" ON "{table}"({column list});
std::string dynamic_index_statement(std::string_view name, std::string_view table,
                                    const std::vector<IndexColumn>& columns);

}  // namespace kestrune
