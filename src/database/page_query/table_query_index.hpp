// The index a table query's shape asks for, built in the background after
// the query has answered (or run out of time), so that the same view asked
// again reads only what it shows.
#pragma once

#include <string_view>

#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

// What the query's plan asks for (page_planner.hpp): for a value list, the
// index its walk needs; for the data grid's page, the one that lets its first
// read stop early (and the record of repeated events where counts place the
// groups); for any other query, the columns that a filter fixes to one value,
// then its grouping and sort columns in their order. Nothing for a query
// whose statement cannot be built.
IndexRequest table_query_index(const QueryOptions& options, std::string_view table, const TableFacts& facts);

// The index of the query's own statement: the columns that a filter fixes to
// one value, then its grouping and sort columns in their order.
IndexRequest table_statement_index(const QueryOptions& options, std::string_view table);

}  // namespace kestrune
