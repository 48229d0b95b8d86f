// The data grid's page where a count orders the groups that tie on the keys
// ahead of it: RowCount moved first, or a column sorted and RowCount after it
// with the other columns unsorted. Every group is then placed by its count,
// and counting is the one thing such a page needs about every row. But the
// file keeps a record of the creation times at which an event stands more
// than once (repeated_events.hpp), and a page that groups by every column the
// record compares has its groups of several rows at those times only. So the
// groups of the rows at those times are counted at once; every other group is
// one row, counted 1, and those single rows come in the order of the other
// keys, so they are read as far as the page goes, in that order, through an
// index, leaving out the rows of the groups of several. The page is the two
// merged in its order.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/page_query/page_shape.hpp"
#include "database/page_query/page_sql.hpp"
#include "database/page_query/page_statement.hpp"

namespace kestrune {

struct CountedGroupsPlan {
    PageShape shape;
    ReadPlan read;          // of the single rows, in the order of the keys without the count
    std::size_t time_key;   // the grouped creation time
};

// Whether a page of this shape could be counted so, given the record: a
// count orders tied groups, and the page groups by every column the record
// compares, as stored.
bool counts_through_repeated_events(const PageShape& shape, std::string_view table, const TableFacts& facts);

// The plan, when the file holds the record; none otherwise.
std::optional<CountedGroupsPlan> counted_groups_plan(const PageShape& shape, std::string_view table,
                                                     const TableFacts& facts);

TableQueryStatement counted_groups_statement(const CountedGroupsPlan& plan, std::string_view table);

Result<std::vector<TableRow>> read_counted_groups(const CountedGroupsPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
