// A page read from the first rows in the page's order. Where those rows may
// hold several rows of one group, the rows read through the page's end hold
// fewer groups than rows, so a page can come out short although the table
// goes on: it is then read again, twice as far, until it is whole or the
// read has taken every row there is.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/page_query/page_shape.hpp"
#include "database/page_query/page_sql.hpp"
#include "database/page_query/page_statement.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

// Every row of a statement that `read_growing` runs carries, under this name,
// how many rows its first read took.
inline constexpr std::string_view kRowsReadColumn = "kestrune rows read";

// The select item that gives it: the rows in "kestrune read".
std::string rows_read_item();

// The number alone, for an empty page.
TableQueryStatement rows_read_statement(const PageShape& shape, const ReadPlan& read, std::string_view table,
                                        std::int64_t rows);

// A statement over a first read of at most `rows` rows.
using StatementOverRows = std::function<TableQueryStatement(std::int64_t rows)>;

// The first read's size: the rows through the page and one more, with room
// for a few rows that repeat a group.
std::int64_t first_read_rows(const QueryOptions& options);

// The page that `page` gives over reads of growing size, `first_rows` first.
// `rows_read` (the number of rows alone, one row under kRowsReadColumn) tells
// an empty page at the end of the rows from one the read stopped short of.
Result<std::vector<TableRow>> read_growing(const PageStatementRunner& runner, const QueryOptions& options,
                                           std::int64_t first_rows, const StatementOverRows& page,
                                           const StatementOverRows& rows_read);

}  // namespace kestrune
