/*
 * Builds the SQL that answers a grid page from the rows around it. read_plan first settles how
 * many leading order keys the read sorts by, which index to ask for and on which keys the read's
 * ties must be completed. PageSql then appends pieces to one statement: the bounded read, the ties
 * of its last row, the groups' order and the page's limit. Text and parameters grow together in
 * sql_, so the order of the calls fixes both the clauses and which value each mark takes.
 * write_completion returns the name that later clauses must select from.
 */
#include "database/page_query/page_sql.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "database/page_query/statement_text.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

// An empty result means that the expression is no plain column of the table, so callers leave it
// out of an index.
std::string plain_name(const TableFacts& facts, const std::string& expression) {
    const TableColumn* column = table_column(facts, expression);
    return column ? column->name : std::string();
}

// The fixed columns, then the first `keys` order keys.
IndexRequest index_for(const PageShape& shape, const TableFacts& facts, std::size_t keys) {
    IndexRequest index;
    const auto add_equal = [&](const std::string& expression) {
        const std::string name = plain_name(facts, expression);
        if (name.empty()) return;
        if (std::none_of(index.equal.begin(), index.equal.end(),
                         [&](const std::string& other) { return same_sql_name(other, name); }))
            index.equal.push_back(name);
    };
    for (std::size_t key = 0; key < shape.grouping.size(); ++key)
        if (shape.is_fixed(key)) add_equal(shape.grouping[key]);
    // A merged column is held to one ticked value in each read, so to the index it is an equality
    // like a fixed column.
    for (std::size_t column : shape.merged) add_equal(shape.options->columns[column].calcColumn);
    // Sorted by name, the same set of filtered columns asks for the same index whatever order the
    // page lists them in.
    std::sort(index.equal.begin(), index.equal.end(),
              [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); });
    for (std::size_t i = 0; i < keys; ++i) {
        const std::string name = plain_name(facts, shape.grouping[shape.order[i].key]);
        const bool is_equal = std::any_of(index.equal.begin(), index.equal.end(),
                                          [&](const std::string& other) { return same_sql_name(other, name); });
        // A column held to one value does not vary within a read, so sorting by it needs no index
        // key.
        if (!name.empty() && !is_equal)
            index.ordered.emplace_back(name, shape.order[i].direction == SortDirection::Desc);
    }
    return index;
}

// Whether an index with these keys could serve the grouped statement's
// grouping, which would let it order tied groups its own way.
bool could_group_by(const PageShape& shape, const TableFacts& facts, const IndexRequest& index) {
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        if (shape.is_fixed(key)) continue;
        const std::string name = plain_name(facts, shape.grouping[key]);
        const auto named = [&](std::string_view other) { return same_sql_name(other, name); };
        const bool held = std::any_of(index.equal.begin(), index.equal.end(), named) ||
                          std::any_of(index.ordered.begin(), index.ordered.end(),
                                      [&](const IndexColumn& column) { return named(column.name); });
        // One unfixed expression outside the index is enough: SQLite then cannot take the groups
        // from the index's order.
        if (name.empty() || !held) return false;
    }
    return true;
}

}  // namespace

// page_shape refuses aliases that start with this prefix, so these names cannot meet a page's own.
std::string internal_name(std::string_view name) { return quote_name(fmt::format("{}{}", kInternalNames, name)); }

std::string group_key(std::size_t key) { return internal_name(fmt::format("group key {}", key + 1)); }

// Compares before adding, since the sum could wrap to a small number: offset 100 and limit 50 give
// 150, while an offset within 50 of the maximum gives the maximum.
std::uint64_t rows_through_page(const QueryOptions& options) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return options.offset > kMax - options.limit ? kMax : options.offset + options.limit;
}

// Example on event_logs, nothing fixed, ordered by level, time_created, user: level counts as key
// 1, time_created as key 2 and ends the loop because it tells rows apart. The read sorts by 2 of 3
// keys, so ties on those 2 are completed.
ReadPlan read_plan(const PageShape& shape, std::string_view table, const TableFacts& facts, bool whole_groups) {
    const std::size_t all_keys = shape.order.size();
    ReadPlan plan;
    // The leading order keys an index can keep: plain columns, up to one
    // that tells rows apart. A fixed column keeps its place but needs no key.
    plan.read_keys = 0;
    for (std::size_t i = 0; i < all_keys; ++i) {
        const std::size_t key = shape.order[i].key;
        if (shape.is_fixed(key)) continue;
        const TableColumn* column = table_column(facts, shape.grouping[key]);
        if (!column) break;
        plan.read_keys = i + 1;
        if (tells_rows_apart(table, *column)) break;
    }
    // With no key an index could keep, the read sorts by the whole order.
    if (plan.read_keys == 0) plan.read_keys = all_keys;

    plan.index = index_for(shape, facts, plan.read_keys);
    if (shape.sorted_keys < all_keys && could_group_by(shape, facts, plan.index)) {
        // Our own index must not become one SQLite groups by: leave the
        // tie-breaking columns out of it.
        plan.read_keys = std::min(plan.read_keys, shape.sorted_keys);
        // With no sorted key at all the read sorts by the whole order, while the index below is
        // asked for with the equality columns alone.
        if (plan.read_keys == 0) plan.read_keys = all_keys;
        plan.index = index_for(shape, facts, std::min(plan.read_keys, shape.sorted_keys));
        // Merged columns stand among the equalities, so even the shortened index can hold every
        // unfixed grouped column; then no index is asked for.
        if (could_group_by(shape, facts, plan.index)) plan.index = {};
    }
    // A read sorted by only some keys may stop among rows that the remaining keys would order
    // differently, so the ties on its keys must be fetched. Sorted by all keys, the rows tied at
    // the end belong to one group, and they matter only to a caller that needs whole groups.
    if (plan.read_keys < all_keys)
        plan.complete_keys = plan.read_keys;
    else if (whole_groups)
        plan.complete_keys = all_keys;
    return plan;
}

// Asks for no order keys: after the equality columns the index runs by rowid, the order such a
// read takes its rows in.
IndexRequest rowid_read_index(const PageShape& shape, const TableFacts& facts) {
    IndexRequest index = index_for(shape, facts, 0);
    index.then_rowid = true;
    return index;
}

PageSql::PageSql(const PageShape& shape, const ReadPlan& plan, std::string_view table)
    : shape_(shape), plan_(plan), table_(table), options_(*shape.options) {}

// Moves the text and parameters out, so this must be the last call on the builder.
TableQueryStatement PageSql::statement() && { return {std::move(sql_.text), std::move(sql_.parameters), {}, {}}; }

std::size_t PageSql::read_keys() const { return plan_.read_keys; }

// The read's order: the rowid, or the leading keys the index keeps; none
// when every grouped expression is fixed.
std::string PageSql::read_order(bool by_name) const {
    // Inside the read the table's own expressions are sorted by; outside it only the internal
    // names exist, hence by_name.
    if (shape_.rowid_order)
        return (by_name ? internal_name("row") : std::string("rowid")) + " " +
               std::string(sort_direction_name(*shape_.rowid_order));
    std::vector<std::string> items;
    for (std::size_t i = 0; i < read_keys(); ++i) {
        const OrderKey& key = shape_.order[i];
        items.push_back((by_name ? group_key(key.key) : shape_.grouping[key.key]) + " " +
                        std::string(sort_direction_name(key.direction)));
    }
    return join(items, ", ");
}

// The keys' names of the first `keys` order keys.
std::string PageSql::key_list(std::size_t keys) const {
    // Follows the order of the groups, where key_names follows the grouping list; keys must not
    // exceed the order's length.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < keys; ++i) names.push_back(group_key(shape_.order[i].key));
    return join(names, ", ");
}

std::string PageSql::key_names() const {
    std::vector<std::string> names;
    for (std::size_t key = 0; key < shape_.grouping.size(); ++key) names.push_back(group_key(key));
    return join(names, ", ");
}

// The read and its completion both select this list, so their columns line up by position when
// they are united.
std::string PageSql::read_items() const {
    std::vector<std::string> items;
    for (std::size_t key = 0; key < shape_.grouping.size(); ++key)
        items.push_back(shape_.grouping[key] + " AS " + group_key(key));
    items.push_back("rowid AS " + internal_name("row"));
    return join(items, ", ");
}

std::string PageSql::page_columns() const {
    std::vector<std::string> columns;
    for (const ColumnSpec& column : options_.columns) {
        std::string source;
        if (is_plain_rowid(column.calcColumn)) {
            source = internal_name("row");
        } else if (is_row_count(column.calcColumn)) {
            source = internal_name("count");
        } else {
            // The search finds a place because page_shape puts each expression that is no
            // aggregate into the grouping list, compared by its exact text.
            const auto key = std::find(shape_.grouping.begin(), shape_.grouping.end(), column.calcColumn);
            source = group_key(static_cast<std::size_t>(key - shape_.grouping.begin()));
        }
        columns.push_back(source + " AS " + quote_name(column.selectAlias));
    }
    return join(columns, ", ");
}

void PageSql::write_group_order() {
    if (shape_.rowid_order) {
        sql_ << " ORDER BY " << read_order(true);
        return;
    }
    std::vector<std::string> items;
    const std::string count = internal_name("count") + " " + std::string(sort_direction_name(shape_.count_direction));
    for (std::size_t i = 0; i < shape_.order.size(); ++i) {
        // With order level, time and count_place 1 this gives level, count, time. A count the page
        // sorts last still comes ahead of the tied keys that order_tied_groups appended later.
        if (i == shape_.count_place) items.push_back(count);
        items.push_back(group_key(shape_.order[i].key) + " " +
                        std::string(sort_direction_name(shape_.order[i].direction)));
    }
    if (shape_.count_place == shape_.order.size()) items.push_back(count);
    if (!items.empty()) sql_ << " ORDER BY " << join(items, ", ");
}

void PageSql::write_page_limit() {
    // Both values are clamped because SQLite's integers are signed 64-bit.
    sql_ << " LIMIT ";
    sql_.bind(clamp_to_int64(options_.limit)) << " OFFSET ";
    sql_.bind(clamp_to_int64(options_.offset));
}

void PageSql::write_filters(std::string_view lead, bool unindexed) { write_filters(lead, nullptr, unindexed); }

// Each merged column is held to the value `choice` picks for it.
void PageSql::write_filters(std::string_view lead, const std::vector<std::size_t>* choice, bool unindexed) {
    bool any = false;
    for (std::size_t i = 0; i < options_.columns.size(); ++i) {
        const ColumnSpec& column = options_.columns[i];
        if (!column.filters || column.filters->empty()) continue;
        sql_ << (any ? " AND " : lead);
        any = true;
        // IS TRUE hides the comparison from SQLite's choice of index but keeps the same rows, as
        // WHERE drops null like false.
        if (unindexed) sql_ << "(";
        const auto merged = std::find(shape_.merged.begin(), shape_.merged.end(), i);
        // The choice runs parallel to shape_.merged: its entry m is a position in the filters of
        // column merged[m]. This branch closes only its own bracket, so a choice must come with
        // unindexed false.
        if (choice && merged != shape_.merged.end()) {
            const std::size_t value = (*choice)[static_cast<std::size_t>(merged - shape_.merged.begin())];
            sql_ << "(" << column.calcColumn << " = ";
            sql_.bind((*column.filters)[value].value) << ")";
            continue;
        }
        sql_ << "(";
        // Filters of one column are alternatives joined by OR, while the columns are joined by
        // AND.
        for (std::size_t f = 0; f < column.filters->size(); ++f) {
            const ColumnFilter& filter = (*column.filters)[f];
            if (f > 0) sql_ << " OR ";
            sql_ << "(" << column.calcColumn << " " << filter_operator_symbol(filter.operator_) << " ";
            sql_.bind(filter.value) << ")";
        }
        sql_ << (unindexed ? ")) IS TRUE" : ")");
    }
}

void PageSql::write_one_read(const std::vector<std::size_t>* choice, std::int64_t rows, std::string_view condition) {
    sql_ << "SELECT " << read_items() << " FROM " << table_;
    const std::size_t unfiltered = sql_.text.size();
    write_filters(" WHERE ", choice, false);
    // Unchanged text length means that no filter was written, so the condition has to open the
    // WHERE itself.
    if (!condition.empty()) sql_ << (sql_.text.size() == unfiltered ? " WHERE " : " AND ") << condition;
    if (const std::string order = read_order(false); !order.empty()) sql_ << " ORDER BY " << order;
    sql_ << " LIMIT ";
    sql_.bind(rows);
}

void PageSql::write_read(std::int64_t rows, std::string_view condition) {
    sql_ << internal_name("read") << " AS MATERIALIZED (";
    if (shape_.merged.empty()) {
        write_one_read(nullptr, rows, condition);
    } else {
        // Every combination of the ticked values, the last column's fastest;
        // UNION drops a row that two values pick (7000 and "7000").
        std::vector<std::size_t> choice(shape_.merged.size(), 0);
        while (true) {
            // SQLite allows ORDER BY and LIMIT only at the end of a compound select, so each read
            // is wrapped in a subquery. The rowid among its columns keeps UNION from dropping
            // different rows with equal keys.
            sql_ << "SELECT * FROM (";
            write_one_read(&choice, rows, condition);
            sql_ << ")";
            std::size_t i = choice.size();
            // Counts like an odometer: with 2 and 3 ticked values the choices run 00, 01, 02, 10,
            // 11, 12. When the first column wraps too, i reaches 0 and the loop ends.
            while (i > 0 && ++choice[i - 1] == options_.columns[shape_.merged[i - 1]].filters->size()) {
                choice[i - 1] = 0;
                --i;
            }
            if (i == 0) break;
            sql_ << " UNION ";
        }
        // Each combination may bring up to `rows` rows, so 3 values at 150 rows give up to 450;
        // sorting and cutting again leaves the first 150 of them all.
        if (const std::string order = read_order(true); !order.empty()) sql_ << " ORDER BY " << order;
        sql_ << " LIMIT ";
        sql_.bind(rows);
    }
    sql_ << ")";
}

// Adds the rows that tie with the last one read but fell outside the limit, and returns the name
// of the result to select from: the read itself when nothing needs completing. It must follow
// write_read with the same rows and condition.
std::string PageSql::write_completion(std::int64_t rows, std::string_view condition) {
    const std::string read = internal_name("read"), row = internal_name("row");
    if (plan_.complete_keys == 0) return read;
    const std::string edge = internal_name("edge"), tied = internal_name("tied"), rest = internal_name("rest"),
                      all = internal_name("all");
    // The last row read, when the read took every row it could.
    sql_ << ", " << edge << " AS MATERIALIZED (SELECT " << key_list(plan_.complete_keys) << " FROM " << read;
    if (const std::string order = read_order(true); !order.empty()) sql_ << " ORDER BY " << order;
    sql_ << " LIMIT 1 OFFSET ";
    // For 150 rows this is offset 149. A shorter read leaves the edge empty, which means that no
    // row was cut off and no ties are looked up.
    sql_.bind(rows > 0 ? rows - 1 : 0);
    // Its ties are found by their keys alone, then looked up by rowid and
    // filtered: given a filter it can use, SQLite would take that filter's
    // index and read every row it picks.
    sql_ << "), " << tied << " AS MATERIALIZED (SELECT rowid AS " << row << " FROM " << table_ << " WHERE ";
    // IS lets null keys match null. Over an empty edge the subquery also yields null, which would
    // match rows with null keys, so the EXISTS below is needed to rule them out.
    for (std::size_t i = 0; i < plan_.complete_keys; ++i) {
        const std::size_t key = shape_.order[i].key;
        sql_ << "(" << shape_.grouping[key] << ") IS (SELECT " << group_key(key) << " FROM " << edge << ") AND ";
    }
    // Naming a column: a read of the whole table would need the authorizer's leave.
    sql_ << "EXISTS (SELECT " << group_key(shape_.order[0].key) << " FROM " << edge << ")), " << rest
         << " AS MATERIALIZED (SELECT " << read_items() << " FROM " << table_ << " WHERE rowid IN (SELECT " << row
         << " FROM " << tied << ") AND rowid NOT IN (SELECT " << row << " FROM " << read << ")";
    // The ties were found by keys alone, so the page's filters and the condition must be applied
    // here again, with all ticked values allowed at once.
    write_filters(" AND ", nullptr, true);
    if (!condition.empty()) sql_ << " AND " << condition;
    sql_ << "), " << all << " AS MATERIALIZED (SELECT * FROM " << read << " UNION ALL SELECT * FROM " << rest << ")";
    return all;
}

// Writes the condition for the other rows of the same group as `row`, which must name a source
// with the read's columns. Only the twin key is compared bare, so its index does the look-up; the
// other keys and the filters sit under IS TRUE so that they cannot draw SQLite to another index.
void PageSql::write_twins_of(std::size_t twin_key, std::string_view row) {
    sql_ << "(" << shape_.grouping[twin_key] << ") IS " << row << "." << group_key(twin_key) << " AND rowid <> "
         << row << "." << internal_name("row");
    for (std::size_t key = 0; key < shape_.grouping.size(); ++key)
        if (key != twin_key)
            sql_ << " AND ((" << shape_.grouping[key] << ") IS " << row << "." << group_key(key) << ") IS TRUE";
    write_filters(" AND ", nullptr, true);
}

}  // namespace kestrune
