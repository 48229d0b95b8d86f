/*
 * Answers two common query shapes with cheaper SQL than the query's own statement. quick_plan
 * tries value_list_plan, then row_count_plan; each checks the shape first and reads the table's
 * columns and indexes only once it fits, and returns no plan when a condition fails.
 * run_quick_plan must get the same connection and table that the plan was made for: it binds the
 * parameters, steps through the rows under the page limits, then applies order, offset and limit
 * in memory. The value list's SQL yields NULL and the other values as separate parts, which is why
 * that last step is needed.
 */
#include "database/page_query/quick_table_plans.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "database/spine/table_file_check.hpp"
#include "database/indexes/table_indexes.hpp"

namespace kestrune {
namespace {

// Doubles each quote inside the name, as SQL requires, so a"b becomes "a""b" and cannot end the
// identifier early.
std::string quoted_name(std::string_view name) {
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') text += '"';
    }
    return text + '"';
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // Both ends are inclusive, hence the + 1: for "  id " first is 2 and last is 3, giving a
    // length of 2. Text of blanks alone has already returned empty, so the second search finds
    // something.
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

bool has_filters(const ColumnSpec& column) { return column.filters && !column.filters->empty(); }

bool is_row_count(std::string_view expression) {
    const std::string text = trimmed(expression);
    return same_sql_name(text, "count(1)") || same_sql_name(text, "count(*)");
}

// Whether the query's own statement groups by the expression (no aggregate
// marker in it), checked as the statement builder does for a plain name.
bool is_grouped(std::string_view expression) {
    // Only ASCII letters are raised, whatever the locale, so the bytes of UTF-8 names stay as they
    // are.
    std::string upper(expression);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A marker counts anywhere in the text, even within a longer name. Such a hit only costs the
    // quick plan, since value_list_plan then returns none.
    return std::none_of(AGGREGATE_MARKERS.begin(), AGGREGATE_MARKERS.end(),
                        [&](std::string_view marker) { return upper.find(marker) != std::string::npos; });
}

// Values above the signed maximum become that maximum. A plain cast would make them negative, and
// SQLite takes a negative LIMIT as no limit.
std::int64_t clamp_to_int64(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, kMax));
}

std::optional<QuickPlan> value_list_plan(Connection& connection, const QueryOptions& options,
                                         std::string_view table) {
    if (options.columns.size() != 1) return std::nullopt;
    const ColumnSpec& column = options.columns.front();
    // The walk lists distinct values in one direction over the whole table, so it matches only a
    // grouped, sorted column without filters.
    if (has_filters(column) || !column.orderBy || !is_grouped(column.calcColumn)) return std::nullopt;
    // Testing the limit first keeps the subtraction from wrapping, and the sum is never formed
    // before it is known to be small. With limit 4000 and offset 7000, 7000 exceeds 10000 - 4000,
    // so there is no plan.
    if (options.limit > kMostWalkedValues || options.offset > kMostWalkedValues - options.limit)
        return std::nullopt;
    const std::string expression = trimmed(column.calcColumn);
    const std::vector<TableColumn> columns = table_columns(connection, table);
    // An expression that is not just a column's name finds nothing here and gets no plan. From
    // here on the SQL uses the schema's spelling, not the page's text.
    const auto named = std::find_if(columns.begin(), columns.end(),
                                    [&](const TableColumn& c) { return same_sql_name(c.name, expression); });
    if (named == columns.end()) return std::nullopt;
    const std::vector<TableIndex> indexes = table_indexes(connection, table);
    // The column must come first in the index. Behind another column its values are not in one
    // sorted run, and each step of the walk could scan the table instead of seeking.
    const bool indexed = std::any_of(indexes.begin(), indexes.end(), [&](const TableIndex& index) {
        return index.plain && same_sql_name(index.columns.front(), named->name);
    });
    if (!indexed) return std::nullopt;

    const bool ascending = *column.orderBy == SortDirection::Asc;
    const std::string name = quoted_name(named->name), from = quoted_name(table);
    const std::string_view order = ascending ? "ASC" : "DESC", beyond = ascending ? ">" : "<";
    QuickPlan plan{QuickPlan::Shape::ValueList, {}, {column.selectAlias}, *column.orderBy, options.limit,
                   options.offset};
    // Each step seeks the next value beyond the last one; NULL, which no
    // comparison reaches, is looked for once (it sorts first ascending).
    plan.statement.sql = fmt::format(
        "WITH RECURSIVE walk(step, value) AS ("
        "SELECT 0, (SELECT {0} FROM {1} WHERE {0} IS NOT NULL ORDER BY {0} {2} LIMIT 1) "
        "UNION ALL SELECT step + 1, (SELECT {0} FROM {1} WHERE {0} {3} walk.value ORDER BY {0} {2} LIMIT 1) "
        "FROM walk WHERE walk.value IS NOT NULL LIMIT ?1) "
        "SELECT NULL, 0, 0 WHERE EXISTS (SELECT 1 FROM {1} WHERE {0} IS NULL) "
        "UNION ALL SELECT value, 1, step FROM walk WHERE value IS NOT NULL",
        name, from, order, beyond);
    // Enough steps for every value up to the page's end, and the one that ends the walk.
    plan.statement.parameters.push_back(clamp_to_int64(options.offset + options.limit + 1));
    plan.statement.index_candidates = {named->name};
    return plan;
}

// Integer columns are stored in at most nine bytes; an index of them is the
// smallest structure that holds an entry for every row.
bool is_integer_type(std::string_view type) { return same_sql_name(type, "INTEGER"); }

// Accepts one or more count columns, since they all show the same number. A single other column or
// any filter rules the plan out.
std::optional<QuickPlan> row_count_plan(Connection& connection, const QueryOptions& options, std::string_view table) {
    if (options.columns.empty()) return std::nullopt;
    for (const ColumnSpec& column : options.columns)
        if (!is_row_count(column.calcColumn) || has_filters(column)) return std::nullopt;
    const std::vector<TableColumn> columns = table_columns(connection, table);
    const auto integer_column = [&](const std::string& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const TableColumn& c) { return same_sql_name(c.name, name) && is_integer_type(c.type); });
    };
    std::optional<TableIndex> narrowest;
    for (TableIndex& index : table_indexes(connection, table)) {
        if (!index.plain || !std::all_of(index.columns.begin(), index.columns.end(), integer_column)) continue;
        // Width is the number of key columns, and the strict comparison keeps the first of equals:
        // of widths 3, 1 and 1 the second index is chosen.
        if (!narrowest || index.columns.size() < narrowest->columns.size()) narrowest = std::move(index);
    }
    if (!narrowest) return std::nullopt;

    // The direction is only a filler, as run_quick_plan does not read it for this shape.
    QuickPlan plan{QuickPlan::Shape::RowCount, {}, {}, SortDirection::Asc, options.limit, options.offset};
    for (const ColumnSpec& column : options.columns) plan.aliases.push_back(column.selectAlias);
    // count(1), not count(*): SQLite counts count(*) through the index it
    // estimates smallest, which is not always the one given.
    plan.statement.sql = fmt::format("SELECT count(1) FROM {} INDEXED BY {}", quoted_name(table), quoted_name(narrowest->name));
    return plan;
}

// One row of the value list with its sort keys, kept beside the row so that they do not appear in
// the answer.
struct WalkedValue {
    TableRow row;
    std::int64_t part;  // 0 for NULL, 1 for the walk
    std::int64_t step;
};

}  // namespace

std::optional<QuickPlan> quick_plan(Connection& connection, const QueryOptions& options, std::string_view table) {
    if (auto plan = value_list_plan(connection, options, table)) return plan;
    return row_count_plan(connection, options, table);
}

Result<std::vector<TableRow>> run_quick_plan(Connection& connection, const QuickPlan& plan, std::string_view table,
                                             const ScopedPageQueryLimits& limits) {
    Result<Statement> prepared = connection.prepare_cached(plan.statement.sql);
    if (!prepared) return fail(name_unreadable_table(connection.handle(), table, limits.explain(prepared.error())));
    // SQLite numbers parameters from 1, so element 0 is bound to ?1.
    for (std::size_t i = 0; i < plan.statement.parameters.size(); ++i)
        if (Status bound = prepared->bind_json(static_cast<int>(i) + 1, plan.statement.parameters[i]); !bound)
            return fail(bound.error());
    const std::vector<std::string> names = plan.shape == QuickPlan::Shape::ValueList
                                               ? plan.aliases
                                               : std::vector<std::string>{};
    std::vector<WalkedValue> walked;
    std::int64_t count = 0;
    std::size_t answer_bytes = 0;
    while (true) {
        Result<bool> has_row = prepared->step();
        if (!has_row) return fail(name_unreadable_table(connection.handle(), table, limits.explain(has_row.error())));
        if (!*has_row) break;
        if (plan.shape == QuickPlan::Shape::RowCount) {
            count = prepared->column_int64(0);
            continue;
        }
        // The running total is checked before the row is built, so a row that would pass the limit
        // is never added.
        answer_bytes += table_row_size(*prepared, names);
        if (Status fits = limits.check_answer_size(answer_bytes); !fits) return fail(fits.error());
        walked.push_back({read_table_row(*prepared, names), prepared->column_int64(1), prepared->column_int64(2)});
    }
    if (Status in_time = limits.check_in_time(); !in_time) return fail(in_time.error());

    std::vector<TableRow> rows;
    if (plan.shape == QuickPlan::Shape::RowCount) {
        // A count without grouping is one row, which the limit and offset keep or not.
        if (plan.offset > 0 || plan.limit == 0) return rows;
        TableRow row = nlohmann::json::object();
        // Every alias gets the same count; equal aliases fall together into one key of the object.
        for (const std::string& alias : plan.aliases) row[alias] = count;
        rows.push_back(std::move(row));
        return rows;
    }
    // NULL sorts before every value ascending and after them descending.
    const bool ascending = plan.direction == SortDirection::Asc;
    // The step rises in both directions because the walk already ran in the asked one. Descending
    // over 5, 9 and NULL, the walk gives 9 at step 0 and 5 at step 1, and part 0 puts NULL last.
    std::stable_sort(walked.begin(), walked.end(), [&](const WalkedValue& a, const WalkedValue& b) {
        if (a.part != b.part) return ascending ? a.part < b.part : a.part > b.part;
        return a.step < b.step;
    });
    // The offset counts the NULL row too, so it can be applied only after the sort: from NULL, 1,
    // 5, 9 with offset 1 and limit 2 the page is 1, 5. An offset past the end gives no rows.
    for (std::size_t i = plan.offset; i < walked.size() && rows.size() < plan.limit; ++i)
        rows.push_back(std::move(walked[i].row));
    return rows;
}

}  // namespace kestrune
