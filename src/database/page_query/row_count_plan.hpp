// A row count (count(1) or count(*) columns alone, unfiltered) through the
// table's narrowest integer index of the schema's own, which is far smaller
// than the table or a text index. SQLite would pick the index it estimates
// smallest, the substr(message,1,256) one; a dynamic index may be dropped by
// the cap between the plan and the count. Its SQL is the engine's own, run
// under the page query limits; its row equals the grouped statement's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/page_statement.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

struct RowCountPlan {
    TableQueryStatement statement;
    std::vector<std::string> aliases;  // the result names, as the query gave them
    std::uint64_t limit = 0;
    std::uint64_t offset = 0;
};

// The count, where the table has such an index; none for another shape.
std::optional<RowCountPlan> row_count_plan(const TableFacts& facts, const QueryOptions& options,
                                           std::string_view table);

Result<std::vector<TableRow>> read_row_count(const RowCountPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
