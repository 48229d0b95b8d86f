/*
 * Plans and runs a query that lists one sorted column while equality filters hold the other
 * columns to one value each. value_list_shape decides whether a query qualifies. Both planning
 * functions build their index request from its result through walk_index, so the index asked for
 * beforehand is the one checked for later. value_list_plan also needs the table to have each named
 * column before it writes the recursive statement. read_value_list runs that statement, orders its
 * rows and cuts the page out. A query that does not fit gives no plan rather than an error.
 */
#include "database/page_query/value_list_plan.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "database/page_query/statement_text.hpp"

namespace kestrune {
namespace {

// Text of blanks alone gives the empty string. Once a first kept character is found a last one
// exists too: for "  ab " they are at 2 and 3, so 3 - 2 + 1 = 2 characters are kept.
std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

bool has_filters(const ColumnSpec& column) { return column.filters && !column.filters->empty(); }

// The size is tested before front(), which needs a list that is not empty.
bool has_one_equality(const ColumnSpec& column) {
    return column.filters && column.filters->size() == 1 && column.filters->front().operator_ == FilterOperator::Equal;
}

// A name the table may have, as the grouped statement would group by it.
bool is_plain_name(std::string_view expression) { return plain_name(expression) && !is_aggregate(expression); }

// The listed column, and the columns held to one value each.
struct ValueListShape {
    std::size_t listed;
    std::vector<std::size_t> fixed;
};

std::optional<ValueListShape> value_list_shape(const QueryOptions& options) {
    // Written as a subtraction so that a huge offset cannot overflow a sum. The first test keeps
    // the subtraction itself from wrapping. With a limit of 100, an offset of 9900 passes and 9901
    // does not.
    if (options.limit > kMostWalkedValues || options.offset > kMostWalkedValues - options.limit) return std::nullopt;
    std::optional<std::size_t> listed;
    std::vector<std::size_t> fixed;
    for (std::size_t i = 0; i < options.columns.size(); ++i) {
        const ColumnSpec& column = options.columns[i];
        if (!is_plain_name(column.calcColumn)) return std::nullopt;
        // The sort order of a held column is not looked at, since a column with one value cannot
        // change the order of the rows.
        if (has_one_equality(column)) {
            fixed.push_back(i);
        } else if (!has_filters(column) && column.orderBy && !listed) {
            listed = i;
        } else {
            // Reached by a second sorted column without filters, by an unsorted one without
            // filters, and by a column whose filters are not a single equality.
            return std::nullopt;
        }
    }
    if (!listed) return std::nullopt;
    // One column may be named twice, once listed and once held. The names are compared trimmed,
    // and such a query gets no walk.
    const std::string name = trimmed(options.columns[*listed].calcColumn);
    for (std::size_t i : fixed)
        if (same_sql_name(trimmed(options.columns[i].calcColumn), name)) return std::nullopt;
    return ValueListShape{*listed, std::move(fixed)};
}

// The result points into `facts`, so it is good only while those facts live unchanged. It is null
// when no column has the name.
const TableColumn* named_column(const TableFacts& facts, std::string_view expression) {
    const std::string name = trimmed(expression);
    const auto found = std::find_if(facts.columns.begin(), facts.columns.end(),
                                    [&](const TableColumn& column) { return same_sql_name(column.name, name); });
    return found == facts.columns.end() ? nullptr : &*found;
}

IndexRequest walk_index(const QueryOptions& options, const ValueListShape& shape) {
    IndexRequest index;
    for (std::size_t i : shape.fixed) index.equal.push_back(trimmed(options.columns[i].calcColumn));
    // Sorted so that the request does not depend on the order of the query's columns: filters on b
    // and then a ask for the same index as filters on a and then b.
    std::sort(index.equal.begin(), index.equal.end(),
              [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); });
    index.ordered.emplace_back(trimmed(options.columns[shape.listed].calcColumn));
    return index;
}

struct WalkedValue {
    TableRow row;
    std::int64_t part;  // 0 for NULL, 1 for the walk
    // Counts from 0 at the first value found; the NULL row carries 0 as well.
    std::int64_t step;
};

}  // namespace

std::optional<IndexRequest> value_list_index(const QueryOptions& options) {
    const std::optional<ValueListShape> shape = value_list_shape(options);
    if (!shape) return std::nullopt;
    return walk_index(options, *shape);
}

std::optional<ValueListPlan> value_list_plan(const TableFacts& facts, const QueryOptions& options,
                                             std::string_view table) {
    const std::optional<ValueListShape> shape = value_list_shape(options);
    if (!shape) return std::nullopt;
    const IndexRequest wanted = walk_index(options, *shape);
    if (std::none_of(facts.indexes.begin(), facts.indexes.end(),
                     [&](const TableIndex& index) { return index_serves(index, wanted); }))
        return std::nullopt;
    const TableColumn* listed = named_column(facts, options.columns[shape->listed].calcColumn);
    if (!listed) return std::nullopt;

    const ColumnSpec& column = options.columns[shape->listed];
    // orderBy can be read without a test because value_list_shape lists only a column that has
    // one.
    const bool ascending = *column.orderBy == SortDirection::Asc;
    // The statement quotes the name as the table's facts give it, not as the query wrote it.
    const std::string name = quote_name(listed->name), from = quote_name(table);
    const std::string_view order = ascending ? "ASC" : "DESC", beyond = ascending ? ">" : "<";
    ValueListPlan plan{{}, {}, *column.orderBy, options.limit, options.offset};
    for (const ColumnSpec& output : options.columns) plan.aliases.push_back(output.selectAlias);
    // Enough steps for every value up to the page's end, and the one that ends the walk.
    plan.statement.parameters.push_back(clamp_to_int64(options.offset + options.limit + 1));
    std::string held;  // "{column} = ?n AND " for each fixed column
    for (std::size_t i : shape->fixed) {
        const TableColumn* fixed = named_column(facts, options.columns[i].calcColumn);
        if (!fixed) return std::nullopt;
        plan.statement.parameters.push_back(options.columns[i].filters->front().value);
        // The number is the list's size after the push, so the first held value is ?2. The closing
        // "AND " lets the text stand before any condition, and with no held column it is empty and
        // changes nothing.
        held += fmt::format("{} = ?{} AND ", quote_name(fixed->name), plan.statement.parameters.size());
    }
    // Every fixed column holds the one value its filter matches (the column's
    // affinity makes equal values alike), which any matching row shows.
    const auto outputs = [&](std::string_view listed_value) {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < options.columns.size(); ++i) {
            if (i == shape->listed) {
                items.emplace_back(listed_value);
                continue;
            }
            // The lookup cannot be null here: the loop above has already returned for a held
            // column that the table lacks.
            const std::string fixed = quote_name(named_column(facts, options.columns[i].calcColumn)->name);
            // The 1 completes the condition after the last "AND ".
            items.push_back(fmt::format("(SELECT {} FROM {} WHERE {}1 LIMIT 1)", fixed, from, held));
        }
        return join(items, ", ");
    };
    // Each step seeks the next value beyond the last one; NULL, which no
    // comparison reaches, is looked for once (it sorts first ascending).
    plan.statement.sql = fmt::format(
        "WITH RECURSIVE walk(step, value) AS ("
        "SELECT 0, (SELECT {0} FROM {1} WHERE {4}{0} IS NOT NULL ORDER BY {0} {2} LIMIT 1) "
        "UNION ALL SELECT step + 1, (SELECT {0} FROM {1} WHERE {4}{0} {3} walk.value ORDER BY {0} {2} LIMIT 1) "
        "FROM walk WHERE walk.value IS NOT NULL LIMIT ?1) "
        "SELECT {5}, 0, 0 WHERE EXISTS (SELECT 1 FROM {1} WHERE {4}{0} IS NULL) "
        "UNION ALL SELECT {6}, 1, step FROM walk WHERE value IS NOT NULL",
        name, from, order, beyond, held, outputs("NULL"), outputs("value"));
    return plan;
}

Result<std::vector<TableRow>> read_value_list(const ValueListPlan& plan, const PageStatementRunner& runner) {
    const std::vector<std::string>& names = plan.aliases;
    // The statement puts part and step after the aliased outputs, so their indexes are
    // names.size() and the one after it.
    const int part_column = static_cast<int>(names.size());
    std::vector<WalkedValue> walked;
    std::size_t answer_bytes = 0;
    Status stepped = runner.step_own(plan.statement, [&](const Statement& row) -> Status {
        // The charge is for the total so far, not for this row alone, and is made before the row
        // is kept.
        answer_bytes += table_row_size(row, names);
        if (Status charged = runner.charge(answer_bytes); !charged) return charged;
        walked.push_back({read_table_row(row, names), row.column_int64(part_column), row.column_int64(part_column + 1)});
        return {};
    });
    if (!stepped) return fail(stepped.error());

    // NULL sorts before every value ascending and after them descending.
    const bool ascending = plan.direction == SortDirection::Asc;
    // UNION ALL promises no order, so it is set here. Steps rise in both directions, because the
    // walk already went the way the query sorts; only the place of NULL depends on the direction.
    std::stable_sort(walked.begin(), walked.end(), [&](const WalkedValue& a, const WalkedValue& b) {
        if (a.part != b.part) return ascending ? a.part < b.part : a.part > b.part;
        return a.step < b.step;
    });
    std::vector<TableRow> rows;
    // The offset is applied here and not in the SQL because a NULL row takes a place in the list
    // too. An offset past the end gives an empty page.
    for (std::size_t i = plan.offset; i < walked.size() && rows.size() < plan.limit; ++i)
        rows.push_back(std::move(walked[i].row));
    return rows;
}

}  // namespace kestrune
