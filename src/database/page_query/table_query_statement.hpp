// Turns a table query from the pages into one parameterised SELECT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/statement_text.hpp"

namespace kestrune {

struct TableQueryStatement {
    std::string sql;
    // Bound by position: the filter values as the pages sent them, then the
    // limit and the offset.
    std::vector<nlohmann::json> parameters;
    // The grouping expressions, then the first word of each sort item.
    std::vector<std::string> index_candidates;
    // Tables of ours that a plan's statement reads beside the queried one.
    std::vector<std::string> own_tables;
};

// `table` is the exposed table's own name, written into the statement. Fails
// on a query outside the bounds of table_query_bounds.hpp (checked first), on
// an expression that could end the statement or hide text in a comment, and
// on a NUL byte in an expression or alias.
Result<TableQueryStatement> build_table_query_statement(const QueryOptions& options, std::string_view table);

}  // namespace kestrune
