/*
 * Runs a page statement over a bounded first read and doubles the bound until the page is full or
 * the read took fewer rows than it was allowed. Each row of the page carries the number of rows
 * read; an empty page has no row to carry it, so a second statement asks for that number alone.
 * The extra column is removed before the rows are returned.
 */
#include "database/page_query/growing_read.hpp"

#include <limits>

#include "database/page_query/statement_text.hpp"

namespace kestrune {
namespace {

constexpr std::int64_t kMostRows = std::numeric_limits<std::int64_t>::max();

// Compares by subtraction, as a + b itself could overflow; b must not be negative.
std::int64_t saturating_sum(std::int64_t a, std::int64_t b) { return a > kMostRows - b ? kMostRows : a + b; }

// How many rows the read took, from a row of either statement.
std::int64_t rows_read_in(const TableRow& row) {
    const auto found = row.find(std::string(kRowsReadColumn));
    // A missing or non-integer count becomes 0, which never equals a positive bound and so ends
    // the growing.
    return found != row.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

}  // namespace

std::string rows_read_item() {
    // Naming a column: counting a source whole would need the authorizer's leave.
    return "(SELECT count(" + internal_name("row") + ") FROM " + internal_name("read") + ") AS " +
           quote_name(kRowsReadColumn);
}

TableQueryStatement rows_read_statement(const PageShape& shape, const ReadPlan& read, std::string_view table,
                                        std::int64_t rows) {
    PageSql sql(shape, read, table);
    sql.sql() << "WITH ";
    sql.write_read(rows);
    sql.sql() << " SELECT " << rows_read_item();
    return std::move(sql).statement();
}

std::int64_t first_read_rows(const QueryOptions& options) {
    const std::int64_t through = saturating_sum(clamp_to_int64(rows_through_page(options)), 1);
    // For a page that ends at row 100, through is 101 and the read takes 101 + 6 + 16 = 123 rows.
    return saturating_sum(through, saturating_sum(through / 16, 16));
}

Result<std::vector<TableRow>> read_growing(const PageStatementRunner& runner, const QueryOptions& options,
                                           std::int64_t first_rows, const StatementOverRows& page,
                                           const StatementOverRows& rows_read) {
    // The first bound must be above 0, since doubling 0 would never widen the read. From 123 it
    // goes on to 246 and 492.
    for (std::int64_t rows = first_rows;; rows = saturating_sum(rows, rows)) {
        Result<std::vector<TableRow>> answer = runner.run(page(rows));
        if (!answer) return answer;
        bool took_every_row_it_could = false;
        if (answer->size() < options.limit) {
            if (!answer->empty()) {
                took_every_row_it_could = rows_read_in(answer->front()) == rows;
            } else {
                Result<std::vector<TableRow>> counted = runner.run(rows_read(rows));
                if (!counted) return counted;
                took_every_row_it_could = !counted->empty() && rows_read_in(counted->front()) == rows;
            }
        }
        // At the largest bound another round would only repeat the same read, so a short page is
        // accepted there.
        if (!took_every_row_it_could || rows == kMostRows) {
            for (TableRow& row : *answer) row.erase(std::string(kRowsReadColumn));
            return answer;
        }
    }
}

}  // namespace kestrune
