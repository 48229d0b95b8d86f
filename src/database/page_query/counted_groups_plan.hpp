// The data grid's page where a count orders the groups that tie on the keys
// ahead of it: RowCount moved first, or a column sorted and RowCount after it
// with the other columns unsorted. Every group is then placed by its count,
// and counting is the one thing such a page needs about every row. But a
// group of several rows holds rows alike to the 100 ns of their creation
// time, and the file keeps a record of every time that more than one event
// holds (repeated_times.hpp). So the groups of several rows are the groups of
// the rows at those times, all of them counted at once; every other group is
// one row, counted 1, and those single rows come in the order of the other
// keys, so they are read as far as the page goes, in that order, through an
// index, leaving out the rows of the repeated groups. The page is the two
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
// count orders tied groups, and the creation time is grouped.
bool counts_through_repeated_times(const PageShape& shape, std::string_view table, const TableFacts& facts);

// The plan, when the file holds the record; none otherwise.
std::optional<CountedGroupsPlan> counted_groups_plan(const PageShape& shape, std::string_view table,
                                                     const TableFacts& facts);

TableQueryStatement counted_groups_statement(const CountedGroupsPlan& plan, std::string_view table);

Result<std::vector<TableRow>> read_counted_groups(const CountedGroupsPlan& plan, const PageStatementRunner& runner);

}  // namespace kestrune
