// A column's value list (the column alone, grouped and sorted, beside any
// number of columns that filters hold to one value each) as a walk from each
// value to the next one through an index that starts with the held columns
// and then the listed one: one index seek per value listed, however many rows
// hold each value, with NULL looked for once. Its SQL is the engine's own (the
// table, columns and index as the file spells them, values bound), so it runs
// without the pages' authorizer, which refuses recursive queries, but under
// the same page query limits. Its rows equal the query's grouped statement's,
// value for value and in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/page_statement.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

// Value lists listing more values than this are left to the grouped
// statement, which reads the index once instead of seeking for each value.
inline constexpr std::uint64_t kMostWalkedValues = 10'000;

struct ValueListPlan {
    TableQueryStatement statement;
    std::vector<std::string> aliases;  // the result names, as the query gave them
    SortDirection direction = SortDirection::Asc;
    std::uint64_t limit = 0;
    std::uint64_t offset = 0;
};

// The index a value list's walk needs (its held columns, then the column),
// or none for a query of another shape.
std::optional<IndexRequest> value_list_index(const QueryOptions& options);

// The walk, where an index serves it; none otherwise.
std::optional<ValueListPlan> value_list_plan(const TableFacts& facts, const QueryOptions& options,
                                             std::string_view table);

Result<std::vector<TableRow>> read_value_list(const ValueListPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
