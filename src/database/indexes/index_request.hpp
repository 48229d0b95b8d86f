// The index a query's shape asks for: the columns its filters fix to one
// value, then the columns it reads in order. An index serves the request when
// it starts with those columns, the fixed ones in any order and the ordered
// ones with their directions as asked or all reversed (the index is then read
// backwards); what follows them does not matter, unless the read goes on in
// rowid order: an index's entries are ordered by its keys, then the rowid, so
// only an index of exactly those keys keeps that order.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "database/indexes/table_indexes.hpp"

namespace kestrune {

struct IndexRequest {
    std::vector<std::string> equal;    // fixed to one value by the query
    std::vector<IndexColumn> ordered;  // then read in this order
    bool then_rowid = false;           // then in rowid order: no further key may come between
    bool repeated_events = false;       // and the table's record of repeated events (repeated_events.hpp)

    bool empty() const { return equal.empty() && ordered.empty() && !repeated_events; }
    bool asks_index() const { return !equal.empty() || !ordered.empty(); }
    auto operator<=>(const IndexRequest&) const = default;
};

// The keys of the index to build: the fixed columns, then the ordered ones
// with the first of them ascending (an index read backwards serves the
// reverse order just as well, and the schema's own indexes are ascending).
std::vector<IndexColumn> requested_index_keys(const IndexRequest& request);

// Whether the index, over every row and in the default collation, starts
// with the requested columns (names compared as SQLite does), and holds no
// other key when the rowid follows them.
bool index_serves(const TableIndex& index, const IndexRequest& request);

// The request of a column list as the engine's grouping and sort expressions
// give it: the plain names among their first words, read in that order.
IndexRequest index_request_from_candidates(const std::vector<std::string>& candidates);

}  // namespace kestrune
