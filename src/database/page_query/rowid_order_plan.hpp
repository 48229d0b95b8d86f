// The data grid's page sorted by its Rowid ahead of every other column (the
// popup's sort of the first column). Each group shows its largest rowid, so
// the groups follow the rows in rowid order that are the newest of their
// group: read the rows in rowid order (through an index of the fixed columns
// alone, whose entries for one value are in rowid order), keep each row that
// has no twin with a larger rowid (another row that passes the filters and
// groups with it), and count its twins; each look-up goes through an index
// that leads with a grouped column telling rows apart. Rows that are not
// their group's newest leave fewer groups than rows read, so a short page
// reads further (growing_read.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/page_query/page_shape.hpp"
#include "database/page_query/page_sql.hpp"
#include "database/page_query/page_statement.hpp"

namespace kestrune {

struct RowidOrderPlan {
    PageShape shape;
    ReadPlan read;
    std::size_t twin_key;  // the grouped column a row's twins are looked up by
};

// The plan for a page sorted by the rowid first; none for another page, or
// where no grouped column tells rows apart through an index.
std::optional<RowidOrderPlan> rowid_order_plan(const PageShape& shape, std::string_view table,
                                               const TableFacts& facts);

TableQueryStatement rowid_order_statement(const RowidOrderPlan& plan, std::string_view table, std::int64_t rows);

Result<std::vector<TableRow>> read_rowid_order(const RowidOrderPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
