/*
 * Answers a page of groups from a first stretch of the table's rows. prefix_groups_plan turns down
 * shapes this cannot serve and fixes how the read goes; read_prefix_groups then hands read_growing
 * two statement builders that share the plan and take the number of rows to read.
 */
#include "database/page_query/prefix_groups_plan.hpp"

#include <limits>

#include "database/page_query/growing_read.hpp"
#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {

std::optional<PrefixGroupsPlan> prefix_groups_plan(const PageShape& shape, std::string_view table,
                                                   const TableFacts& facts) {
    // With a count ahead in the order, a group of 9 rows may lie behind a group of 1 by key, so
    // the first rows could not tell which groups lead.
    if (shape.counts_order_groups() || shape.rowid_order) return std::nullopt;
    PrefixGroupsPlan plan{shape, read_plan(shape, table, facts, true)};
    // Written here only to measure its text: a statement too long yields no plan.
    if (!check_statement_length(prefix_groups_statement(plan, table, 1).sql)) return std::nullopt;
    return plan;
}

TableQueryStatement prefix_groups_statement(const PrefixGroupsPlan& plan, std::string_view table, std::int64_t rows) {
    // PageSql keeps references to the plan's shape and read, so the plan must outlive it.
    PageSql sql(plan.shape, plan.read, table);
    sql.sql() << "WITH ";
    sql.write_read(rows);
    const std::string all = sql.write_completion(rows);
    // Each group shows its newest row (the largest rowid), as the grouped
    // statement writes its rowid column.
    sql.sql() << " SELECT " << sql.page_columns() << ", " << rows_read_item() << " FROM (SELECT " << sql.key_names()
              << ", max(" << internal_name("row") << ") AS " << internal_name("row") << ", count(" << internal_name("row") << ") AS "
              << internal_name("count") << " FROM " << all << " GROUP BY " << sql.key_names() << ")";
    sql.write_group_order();
    // Parameters are positional and gathered as the text is written, so the clauses must be
    // appended in their final order.
    sql.write_page_limit();
    return std::move(sql).statement();
}

Result<std::vector<TableRow>> read_prefix_groups(const PrefixGroupsPlan& plan, const PageStatementRunner& runner) {
    const QueryOptions& options = *plan.shape.options;
    // Every grouped expression fixed: one group at most, counted over every row.
    const std::int64_t first_rows =
        plan.shape.order.empty() ? std::numeric_limits<std::int64_t>::max() : first_read_rows(options);
    return read_growing(
        runner, options, first_rows, [&](std::int64_t rows) { return prefix_groups_statement(plan, runner.table, rows); },
        [&](std::int64_t rows) { return rows_read_statement(plan.shape, plan.read, runner.table, rows); });
}

}  // namespace kestrune
