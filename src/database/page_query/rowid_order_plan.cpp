/*
 * Plans, writes and runs the page sorted by rowid first: rowid_order_plan settles the read index
 * and the key for finding twins, and read_rowid_order has rowid_order_statement write the SQL anew
 * for each number of rows that read_growing asks for.
 */
#include "database/page_query/rowid_order_plan.hpp"

#include "database/page_query/growing_read.hpp"
#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {

std::optional<RowidOrderPlan> rowid_order_plan(const PageShape& shape, std::string_view table,
                                               const TableFacts& facts) {
    if (!shape.rowid_order) return std::nullopt;
    const std::optional<std::size_t> twins = twin_key(shape, table, facts);
    if (!twins) return std::nullopt;
    RowidOrderPlan plan{shape, ReadPlan{0, 0, rowid_read_index(shape, facts)}, *twins};
    // A trial statement for one row, written only to measure its length; one that is too long
    // means no plan here, not an error during the read.
    if (!check_statement_length(rowid_order_statement(plan, table, 1).sql)) return std::nullopt;
    return plan;
}

TableQueryStatement rowid_order_statement(const RowidOrderPlan& plan, std::string_view table, std::int64_t rows) {
    PageSql sql(plan.shape, plan.read, table);
    const std::string read_row = internal_name("read row"), row = internal_name("row");
    sql.sql() << "WITH ";
    sql.write_read(rows);
    // The 1 stands for the row itself, which is not among its twins. If rowids 3, 7 and 9 form a
    // group, NOT EXISTS drops 3 and 7, and 9 stays with a count of 1 + 2 = 3.
    sql.sql() << " SELECT " << sql.page_columns() << ", " << rows_read_item() << " FROM (SELECT " << sql.key_names()
              << ", " << row << ", 1 + (SELECT count(rowid) FROM " << table << " WHERE ";
    sql.write_twins_of(plan.twin_key, read_row);
    sql.sql() << ") AS " << internal_name("count") << " FROM " << internal_name("read") << " AS " << read_row
              << " WHERE NOT EXISTS (SELECT 1 FROM " << table << " WHERE ";
    sql.write_twins_of(plan.twin_key, read_row);
    sql.sql() << " AND rowid > " << read_row << "." << row << "))";
    sql.write_group_order();
    sql.write_page_limit();
    return std::move(sql).statement();
}

Result<std::vector<TableRow>> read_rowid_order(const RowidOrderPlan& plan, const PageStatementRunner& runner) {
    return read_growing(
        runner, *plan.shape.options, first_read_rows(*plan.shape.options),
        [&](std::int64_t rows) { return rowid_order_statement(plan, runner.table, rows); },
        [&](std::int64_t rows) { return rows_read_statement(plan.shape, plan.read, runner.table, rows); });
}

}  // namespace kestrune
