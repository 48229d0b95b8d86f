#include "database/page_query/row_count_plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "database/indexes/dynamic_index_cap.hpp"
#include "database/page_query/statement_text.hpp"

namespace kestrune {
namespace {

bool has_filters(const ColumnSpec& column) { return column.filters && !column.filters->empty(); }

// Integer columns are stored in at most nine bytes; an index of them is the
// smallest structure that holds an entry for every row.
bool is_integer_type(std::string_view type) { return same_sql_name(type, "INTEGER"); }

}  // namespace

std::optional<RowCountPlan> row_count_plan(const TableFacts& facts, const QueryOptions& options,
                                           std::string_view table) {
    if (options.columns.empty()) return std::nullopt;
    for (const ColumnSpec& column : options.columns)
        if (!is_row_count(column.calcColumn) || has_filters(column)) return std::nullopt;
    const auto integer_column = [&](const IndexColumn& key) {
        return std::any_of(facts.columns.begin(), facts.columns.end(), [&](const TableColumn& c) {
            return same_sql_name(c.name, key.name) && is_integer_type(c.type);
        });
    };
    // A dynamic index may be dropped by the cap between here and the count;
    // the schema's own stay.
    const TableIndex* narrowest = nullptr;
    for (const TableIndex& index : facts.indexes) {
        if (!index.plain || is_droppable_dynamic_index(table, index.name) ||
            !std::all_of(index.keys.begin(), index.keys.end(), integer_column))
            continue;
        if (!narrowest || index.keys.size() < narrowest->keys.size()) narrowest = &index;
    }
    if (!narrowest) return std::nullopt;

    RowCountPlan plan{{}, {}, options.limit, options.offset};
    for (const ColumnSpec& column : options.columns) plan.aliases.push_back(column.selectAlias);
    // count(1), not count(*): SQLite counts count(*) through the index it
    // estimates smallest, which is not always the one given.
    plan.statement.sql = fmt::format("SELECT count(1) FROM {} INDEXED BY {}", quote_name(table),
                                     quote_name(narrowest->name));
    return plan;
}

Result<std::vector<TableRow>> read_row_count(const RowCountPlan& plan, const PageStatementRunner& runner) {
    std::int64_t count = 0;
    Status stepped = runner.step_own(plan.statement, [&](const Statement& row) -> Status {
        count = row.column_int64(0);
        return {};
    });
    if (!stepped) return fail(stepped.error());

    // A count without grouping is one row, which the limit and offset keep or not.
    std::vector<TableRow> rows;
    if (plan.offset > 0 || plan.limit == 0) return rows;
    TableRow row = nlohmann::json::object();
    std::size_t row_bytes = 2;  // as table_row_size counts: names, punctuation, a number each
    for (const std::string& alias : plan.aliases) {
        row[alias] = count;
        row_bytes += alias.size() + 6 + 24;
    }
    if (Status charged = runner.charge(row_bytes); !charged) return fail(charged.error());
    rows.push_back(std::move(row));
    return rows;
}

}  // namespace kestrune
