#include "database/page_query/counted_groups_plan.hpp"

#include <algorithm>
#include <limits>

#include "database/indexes/repeated_events.hpp"
#include "database/page_query/statement_text.hpp"
#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {
namespace {

// The grouped key of the column, named as it is stored.
std::optional<std::size_t> key_of(const PageShape& shape, const TableFacts& facts, std::string_view name) {
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        const TableColumn* column = table_column(facts, shape.grouping[key]);
        if (column && same_sql_name(column->name, name)) return key;
    }
    return std::nullopt;
}

// The grouped creation time, where the page groups by every column the
// record's rows agree in: its groups of several rows are then at recorded times.
std::optional<std::size_t> time_key(const PageShape& shape, std::string_view table, const TableFacts& facts) {
    const std::optional<RepeatedEventsRecord> record = repeated_events_record(table);
    if (!record) return std::nullopt;
    for (const std::string& column : record->alike)
        if (!key_of(shape, facts, column)) return std::nullopt;
    return key_of(shape, facts, record->time_column);
}

// The statement may read the record beside the table; an expression of the
// page that names it would read it too, where the grouped statement may not.
bool names_the_record(const QueryOptions& options, const RepeatedEventsRecord& record) {
    return std::any_of(options.columns.begin(), options.columns.end(), [&](const ColumnSpec& column) {
        return lower_ascii(column.calcColumn).find(lower_ascii(record.table)) != std::string::npos;
    });
}

}  // namespace

bool counts_through_repeated_events(const PageShape& shape, std::string_view table, const TableFacts& facts) {
    return shape.counts_order_groups() && !shape.rowid_order && time_key(shape, table, facts);
}

std::optional<CountedGroupsPlan> counted_groups_plan(const PageShape& shape, std::string_view table,
                                                     const TableFacts& facts) {
    if (!counts_through_repeated_events(shape, table, facts) || !facts.repeated_events ||
        names_the_record(*shape.options, *repeated_events_record(table)))
        return std::nullopt;
    CountedGroupsPlan plan{shape, read_plan(shape, table, facts, false), *time_key(shape, table, facts)};
    plan.read.index.repeated_events = true;
    if (!check_statement_length(counted_groups_statement(plan, table).sql)) return std::nullopt;
    return plan;
}

TableQueryStatement counted_groups_statement(const CountedGroupsPlan& plan, std::string_view table) {
    const RepeatedEventsRecord record = *repeated_events_record(table);
    PageSql sql(plan.shape, plan.read, table);
    const std::string candidates = internal_name("candidates"), groups = internal_name("groups"),
                      twin_rows = internal_name("twin rows"), row = internal_name("row"),
                      count = internal_name("count"), time = plan.shape.grouping[plan.time_key];
    // The rows at the recorded times (and at none), found through the time
    // index: a ticked value's index would read every row it picks.
    sql.sql() << "WITH " << candidates << " AS MATERIALIZED (SELECT " << sql.read_items() << " FROM " << table
              << " WHERE (" << time << ") IN (SELECT " << record.time_column << " FROM " << record.table << ")";
    sql.write_filters(" AND ", true);
    sql.sql() << " UNION ALL SELECT " << sql.read_items() << " FROM " << table << " WHERE (" << time << ") IS NULL";
    sql.write_filters(" AND ", true);
    // Their groups, each showing its newest row as the grouped statement does.
    sql.sql() << "), " << groups << " AS MATERIALIZED (SELECT " << sql.key_names() << ", max(" << row << ") AS " << row
              << ", count(" << row << ") AS " << count << " FROM " << candidates << " GROUP BY " << sql.key_names() << "), "
              << twin_rows << " AS MATERIALIZED (SELECT " << row << " FROM " << candidates << " EXCEPT SELECT " << row
              << " FROM " << groups << " WHERE " << count << " = 1), ";
    const std::string apart = "rowid NOT IN (SELECT " + row + " FROM " + twin_rows + ")";
    const std::int64_t through = clamp_to_int64(rows_through_page(*plan.shape.options));
    const std::int64_t rows = through == std::numeric_limits<std::int64_t>::max() ? through : through + 1;
    sql.write_read(rows, apart);
    const std::string singles = sql.write_completion(rows, apart);
    sql.sql() << " SELECT " << sql.page_columns() << " FROM (SELECT " << sql.key_names() << ", " << row << ", 1 AS "
              << count << " FROM " << singles << " UNION ALL SELECT " << sql.key_names() << ", " << row << ", "
              << count << " FROM " << groups << " WHERE " << count << " > 1)";
    sql.write_group_order();
    sql.write_page_limit();
    TableQueryStatement statement = std::move(sql).statement();
    statement.own_tables.push_back(record.table);
    return statement;
}

Result<std::vector<TableRow>> read_counted_groups(const CountedGroupsPlan& plan, const PageStatementRunner& runner) {
    return runner.run(counted_groups_statement(plan, runner.table));
}

}  // namespace kestrune
