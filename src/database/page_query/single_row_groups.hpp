// The data grid's page without its grouping. Every plain column of a query
// is grouped, so the grid's page (a rowid, plain columns and row counts)
// groups every row of the table and sorts every group, although nearly every
// group is one row. This statement reads just the rows up to the page's end
// and one more, in the page's order, and answers the page from them, each
// count as the integer 1, with the size of the largest group among the rows
// it read in every row under LARGEST_GROUP_COLUMN. Where that is 1 the rows
// without that column are the grouped statement's, with the same types and
// order; otherwise the grouped statement must answer.
//
// The rows are read in the order the grouped statement gives single-row
// groups: by the sorted plain columns, then, for plain columns left
// unsorted, in the order SQLite gives groups that the sort leaves tied (its
// grouping sort, with the sort's directions by position when both lists are
// equally long, else ascending; or the index it may group through instead).
// Where those two could differ, or SQLite could group in another way, there
// is no such statement.
//
// The first read follows only the leading columns that an index keeps in
// order (`index` asks for it: the columns that filters fix to one value, then
// the page's order up to a column that tells rows apart), so that it stops
// after the rows it needs; the rows that tie with the last one it read on
// those columns are read as well (found by those columns alone, then looked
// up and filtered), and the page is sorted among them. A
// column ticked with several values is read one value at a time, each read
// stopping early, and the reads merged. When a row count is sorted before
// some ordered column, the rows that tie with the last read row on the
// columns before the count are read whole, so that their groups are known.
//
// Sorted by the rowid ahead of every other column, the groups are in the
// order of the rowid each reports, one of its own rows'. The rows up to the
// page's end in rowid order are then the page exactly when none of them has
// a twin (another row passing the filters in its group): each row read is
// looked up by a grouped column that tells rows apart, through an index that
// leads with it (with none, there is no such statement), and
// LARGEST_GROUP_COLUMN is 2 in every row when some row has a twin. The first
// read asks for an index of the fixed columns alone, whose entries for one
// value are in rowid order.
//
// There is such a statement only for a query with a "rowid" column, plain
// columns, and otherwise only count(1) or count(*) columns, unfiltered; no
// count sorted ahead of every plain column (unless the rowid is sorted
// first) and no sort by the rowid behind another; no sort by a name that is
// another column's alias; with aliases that differ without regard to case.
// Every other query keeps its statement.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/query_options.hpp"
#include "database/page_query/table_query_statement.hpp"

namespace kestrune {

inline constexpr std::string_view LARGEST_GROUP_COLUMN = "kestrune largest group";

// Ticked values of several columns are read once per combination, at most
// this many times in one statement; beyond that the filters stay as they are.
inline constexpr std::size_t kMostMergedReads = 32;

struct SingleRowGroups {
    TableQueryStatement statement;
    IndexRequest index;  // what lets its first read stop early
};

// `facts` are the table's columns and indexes, which decide how SQLite may
// order tied groups and which columns tell rows apart.
std::optional<SingleRowGroups> build_single_row_groups(const QueryOptions& options, std::string_view table,
                                                       const TableFacts& facts);

}  // namespace kestrune
