// What the data grid's page asks of its groups, in the grouped statement's
// terms: which expressions are grouped, which of them filters fix to one
// value, and the order of the groups. The page plans (prefix_groups_plan,
// rowid_order_plan, counted_groups_plan) answer such a page from the rows
// about it instead of grouping the whole table; every other query keeps the
// grouped statement.
//
// The grid's page is a query with a "rowid" column, plain columns, and
// otherwise only count(1) or count(*) columns, unfiltered; no sort by the
// rowid behind another; no sort by a name that is another column's alias;
// aliases that differ without regard to case; and no parameter mark inside an
// expression (written more than once, it would take values meant for other
// places).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/indexes/table_indexes.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

inline constexpr std::size_t kNoPlace = std::numeric_limits<std::size_t>::max();

// Ticked values of several columns are read once per combination, at most
// this many times in one statement; beyond that the filters stay as they are.
inline constexpr std::size_t kMostMergedReads = 32;

struct OrderKey {
    std::size_t key;  // into the grouping list
    SortDirection direction;
};

struct PageShape {
    const QueryOptions* options = nullptr;
    std::vector<std::string> grouping;  // the grouped expressions, first occurrences
    std::vector<bool> fixed;            // per grouped expression: one value in every row read
    // The order of the groups: the sorted grouped expressions, then, once
    // order_tied_groups has run, the unsorted ones in the order SQLite gives
    // groups that the sort leaves tied.
    std::vector<OrderKey> order;
    std::size_t sorted_keys = 0;  // of `order`, the ones the page sorts by
    // The first sorted count: the order keys ahead of it, and its direction.
    std::size_t count_place = kNoPlace;
    SortDirection count_direction = SortDirection::Asc;
    std::vector<SortDirection> sort_directions;  // of the grouped statement's sort items, in order
    std::vector<std::size_t> merged;             // columns read one ticked value at a time
    // The rowid sorted ahead of every other column: each group reports its
    // largest rowid, so no two groups tie and the rowid alone orders them.
    std::optional<SortDirection> rowid_order;

    bool is_fixed(std::size_t key) const { return fixed[key]; }
    // Whether a count orders groups that tie on the order keys ahead of it.
    bool counts_order_groups() const { return count_place != kNoPlace && count_place < order.size(); }
};

// The page's shape, its order without the tied groups' yet; none for a query
// that is not the data grid's page.
std::optional<PageShape> page_shape(const QueryOptions& options);

// Appends the unsorted grouped expressions to the order, as SQLite orders the
// groups that the sort leaves tied; false where that order could be more than
// one (see the .cpp). Needs plain columns of the table for them.
bool order_tied_groups(PageShape& shape, const TableFacts& facts);

// The table's column that the expression names (blanks around it allowed), or none.
const TableColumn* table_column(const TableFacts& facts, std::string_view expression);

// Event times hardly repeat, and a key never does: sorted up to such a
// column, the rows are in nearly their whole order, and a look-up by it finds
// about one row.
bool tells_rows_apart(std::string_view table, const TableColumn& column);

// The grouped expression that tells a group's rows from other rows and that
// an index leads with, so that a row's twins are found by one look-up; none
// when the page has no such column.
std::optional<std::size_t> twin_key(const PageShape& shape, std::string_view table, const TableFacts& facts);

}  // namespace kestrune
