// The data grid's page where no count orders the groups that tie on the keys
// ahead of it: the pages' default, and every tick, sort and move that keeps
// RowCount behind the grouped columns. The groups then follow the order of
// their rows, so the page is the groups of the first rows in the page's
// order: read the rows through the page's end (stopping early through an
// index), then every row that ties with the last one on the keys the read
// followed, so that each group read is whole and counted where it stands;
// group those, and the page is theirs. Where groups of several rows leave the
// page short, the read goes further (growing_read.hpp).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/page_query/page_shape.hpp"
#include "database/page_query/page_sql.hpp"
#include "database/page_query/page_statement.hpp"

namespace kestrune {

struct PrefixGroupsPlan {
    PageShape shape;  // its order with the tied groups' order
    ReadPlan read;
};

// The plan for a shape whose order is complete (order_tied_groups) and in
// which no count orders tied groups; none otherwise.
std::optional<PrefixGroupsPlan> prefix_groups_plan(const PageShape& shape, std::string_view table,
                                                   const TableFacts& facts);

// The page's statement over a first read of `rows` rows (growing_read.hpp).
TableQueryStatement prefix_groups_statement(const PrefixGroupsPlan& plan, std::string_view table, std::int64_t rows);

Result<std::vector<TableRow>> read_prefix_groups(const PrefixGroupsPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
