/*
 * Measures a query's parts and its finished statement against fixed bounds, and reports the first
 * one exceeded; a size equal to its bound passes.
 */
#include "database/page_query/table_query_bounds.hpp"

#include <fmt/format.h>

#include "database/page_query/page_query_limits.hpp"

namespace kestrune {

Status check_table_query_bounds(const QueryOptions& options) {
    // Checked first, so the loop below runs at most 100 times.
    if (options.columns.size() > kMostQueryColumns)
        return fail(fmt::format("the query has more than {} columns", kMostQueryColumns));
    std::size_t filters = 0;
    for (const ColumnSpec& column : options.columns) {
        // Lengths are in bytes, so 8192 pass and 8193 fail.
        if (column.calcColumn.size() > kLongestCalcColumn)
            return fail(fmt::format("a calcColumn is longer than {}", size_text(kLongestCalcColumn)));
        if (column.selectAlias.size() > kLongestSelectAlias)
            return fail(fmt::format("a selectAlias is longer than {}", size_text(kLongestSelectAlias)));
        // Filters are summed over the columns: 600 on one and 401 on another exceed the bound
        // together.
        filters += column.filters ? column.filters->size() : 0;
    }
    if (filters > kMostQueryFilters) return fail(fmt::format("the query has more than {} filters", kMostQueryFilters));
    return {};
}

Status check_statement_length(std::string_view sql) {
    if (sql.size() > kLongestQueryStatement)
        return fail(fmt::format("the query's statement is longer than {}", size_text(kLongestQueryStatement)));
    return {};
}

}  // namespace kestrune
