#include "database/page_query/single_row_groups.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "database/page_query/table_query_bounds.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

// The statement's own names begin with this; no page alias may.
constexpr std::string_view kInternalNames = "kestrune ";

std::string internal_name(std::string_view name) { return quote_name(fmt::format("{}{}", kInternalNames, name)); }
std::string group_key(std::size_t index) { return internal_name(fmt::format("group key {}", index + 1)); }

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// How a column's filters narrow the rows.
enum class FilterKind {
    None,
    OneValue,        // one "=": the column holds that value in every row read
    SeveralValues,   // only "=", two or more
    Other,
};

FilterKind filter_kind(const ColumnSpec& column) {
    const std::vector<ColumnFilter> none;
    const std::vector<ColumnFilter>& filters = column.filters ? *column.filters : none;
    if (filters.empty()) return FilterKind::None;
    const bool equalities = std::all_of(filters.begin(), filters.end(), [](const ColumnFilter& filter) {
        return filter.operator_ == FilterOperator::Equal;
    });
    if (!equalities) return FilterKind::Other;
    return filters.size() == 1 ? FilterKind::OneValue : FilterKind::SeveralValues;
}

struct OrderKey {
    std::size_t key;  // into the grouping list
    SortDirection direction;
};

// What the query asks of the page, in the grouped statement's terms.
struct PageShape {
    const QueryOptions* options = nullptr;
    std::vector<std::string> grouping;       // the grouped expressions, first occurrences
    std::vector<bool> fixed;                 // per grouped expression: one value in every row read
    std::vector<OrderKey> order;             // the order of single-row groups
    std::size_t sorted_keys = 0;             // of them, the ones sorted by the page (the rest break ties)
    std::size_t before_first_count = kNone;  // order keys ahead of the first sorted count
    std::vector<SortDirection> sort_directions;  // of the grouped statement's sort items, in order
    std::vector<std::size_t> merged;         // columns read one ticked value at a time
    // The rowid sorted ahead of every other column: each group reports one
    // of its own rowids, so no two groups tie and the rowid alone orders them.
    std::optional<SortDirection> rowid_order;
};

const TableColumn* table_column(const TableFacts& facts, std::string_view expression) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = expression.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return nullptr;
    const std::string_view name = expression.substr(first, expression.find_last_not_of(kBlanks) - first + 1);
    const auto found = std::find_if(facts.columns.begin(), facts.columns.end(),
                                    [&](const TableColumn& column) { return same_sql_name(column.name, name); });
    return found == facts.columns.end() ? nullptr : &*found;
}

// A parameter written into an expression would take a value meant for
// another place once the expression is written more than once.
bool has_parameter_marks(std::string_view expression) {
    return expression.find_first_of("?:@$") != std::string_view::npos;
}

// Lower-cased, without identifier quotes.
std::string unquoted_lower(std::string_view text) {
    std::string out;
    for (char c : lower_ascii(text))
        if (c != '"' && c != '`' && c != '[' && c != ']') out += c;
    return out;
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the expression may be a name the alias stands for. The grouped
// statement's sort takes such a name (bare or quoted, in parentheses, with a
// collation) as the column of that alias; the test errs towards yes.
bool may_name_alias(std::string_view expression, std::string_view alias) {
    const std::string text = unquoted_lower(expression), name = unquoted_lower(alias);
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !is_name_character(text[at - 1])) && (end == text.size() || !is_name_character(text[end])))
            return true;
    }
    return false;
}

// The columns, the sorts and the filters, or none for a query that is not
// the data grid's page.
std::optional<PageShape> page_shape(const QueryOptions& options) {
    PageShape shape;
    shape.options = &options;
    std::vector<std::string> aliases;
    std::vector<int> filtered_columns;  // per grouped expression: columns with filters on it
    bool has_rowid = false;
    for (const ColumnSpec& column : options.columns) {
        const std::string& expression = column.calcColumn;
        // The page's names must stay apart, and apart from the statement's own.
        const std::string alias = lower_ascii(column.selectAlias);
        if (!is_safe_calc_column(expression) || has_parameter_marks(expression) || alias.empty() ||
            alias.find('\0') != std::string::npos || alias.starts_with(kInternalNames) ||
            std::find(aliases.begin(), aliases.end(), alias) != aliases.end())
            return std::nullopt;
        aliases.push_back(alias);
        const bool grouped = !is_aggregate(expression);
        const bool count = is_row_count(expression);
        const FilterKind filters = filter_kind(column);
        if (equals_ignoring_case_and_blanks(expression, "rowid")) {
            has_rowid = true;
        } else if (!grouped && !count) {
            return std::nullopt;  // another aggregate, or an expression of the rowid
        }
        // A filter on a count fails in the grouped statement, and must go on failing.
        if (count && filters != FilterKind::None) return std::nullopt;

        std::size_t key = kNone;
        if (grouped) {
            key = static_cast<std::size_t>(std::find(shape.grouping.begin(), shape.grouping.end(), expression) -
                                           shape.grouping.begin());
            if (key == shape.grouping.size()) {
                shape.grouping.push_back(expression);
                shape.fixed.push_back(false);
                filtered_columns.push_back(0);
            }
            if (filters == FilterKind::OneValue) shape.fixed[key] = true;
            if (filters != FilterKind::None) ++filtered_columns[key];
        }
        if (!column.orderBy) continue;
        for (const ColumnSpec& other : options.columns)
            if (&other != &column && may_name_alias(expression, other.selectAlias)) return std::nullopt;
        if (!grouped && !count) {
            // Behind another sort the rowid would only order tied groups.
            if (!shape.sort_directions.empty()) return std::nullopt;
            shape.rowid_order = *column.orderBy;
        }
        shape.sort_directions.push_back(*column.orderBy);
        if (count) {
            if (shape.before_first_count == kNone) shape.before_first_count = shape.order.size();
        } else if (std::none_of(shape.order.begin(), shape.order.end(),
                                [&](const OrderKey& ordered) { return ordered.key == key; })) {
            shape.order.push_back({key, *column.orderBy});
        }
    }
    if (!has_rowid || shape.grouping.empty()) return std::nullopt;
    // Counts sorted ahead of every plain column order every group: all must be counted.
    if (shape.before_first_count == 0 && !shape.rowid_order) return std::nullopt;
    shape.sorted_keys = shape.order.size();

    // Several ticked values of one column, read one at a time.
    std::size_t reads = 1;
    for (std::size_t i = 0; i < options.columns.size(); ++i) {
        const ColumnSpec& column = options.columns[i];
        if (filter_kind(column) != FilterKind::SeveralValues || is_aggregate(column.calcColumn)) continue;
        const std::size_t key = static_cast<std::size_t>(
            std::find(shape.grouping.begin(), shape.grouping.end(), column.calcColumn) - shape.grouping.begin());
        if (shape.fixed[key] || filtered_columns[key] != 1) continue;
        reads *= column.filters->size();
        if (reads > kMostMergedReads) {
            shape.merged.clear();
            break;
        }
        shape.merged.push_back(i);
    }
    return shape;
}

bool is_fixed(const PageShape& shape, std::size_t key) { return shape.fixed[key]; }

// The order SQLite gives groups that the page's sort leaves tied, over the
// grouped columns left unsorted; none when it could give more than one.
//
// Without an index to group by, SQLite sorts the groups by the grouping list,
// each term in the direction of the sort item at its position when both lists
// are equally long, else ascending. With one, it reads the index forwards, so
// tied groups follow the index's keys. An index may serve when its keys hold
// every grouped column that no filter fixes; a unique key among the grouped
// columns lets SQLite group by it alone.
std::optional<std::vector<OrderKey>> tied_group_order(const PageShape& shape, const TableFacts& facts) {
    std::vector<std::size_t> unsorted;
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        const bool sorted = std::any_of(shape.order.begin(), shape.order.end(),
                                        [&](const OrderKey& ordered) { return ordered.key == key; });
        if (!sorted && !is_fixed(shape, key)) unsorted.push_back(key);
    }
    if (unsorted.empty()) return std::vector<OrderKey>{};

    std::vector<const TableColumn*> columns;
    for (const std::string& expression : shape.grouping) {
        const TableColumn* column = table_column(facts, expression);
        if (!column || column->primary_key) return std::nullopt;
        for (const TableColumn* other : columns)
            if (other == column) return std::nullopt;
        columns.push_back(column);
    }
    const bool by_position = shape.grouping.size() == shape.sort_directions.size();
    std::vector<OrderKey> sorted_groups;
    for (std::size_t key : unsorted)
        sorted_groups.push_back({key, by_position ? shape.sort_directions[key] : SortDirection::Asc});

    const auto key_of = [&](const IndexColumn& index_key) -> std::size_t {
        for (std::size_t key = 0; key < columns.size(); ++key)
            if (same_sql_name(columns[key]->name, index_key.name)) return key;
        return kNone;
    };
    for (const TableIndex& index : facts.indexes) {
        const bool all_grouped = std::all_of(index.keys.begin(), index.keys.end(),
                                             [&](const IndexColumn& key) { return key_of(key) != kNone; });
        if (index.unique && all_grouped) return std::nullopt;
        const auto holds = [&](std::size_t key) {
            return std::any_of(index.keys.begin(), index.keys.end(),
                               [&](const IndexColumn& index_key) { return key_of(index_key) == key; });
        };
        bool may_group = true;
        for (std::size_t key = 0; key < columns.size(); ++key)
            if (!is_fixed(shape, key) && !holds(key)) may_group = false;
        if (!may_group) continue;
        std::vector<OrderKey> indexed;
        for (const IndexColumn& index_key : index.keys) {
            const std::size_t key = key_of(index_key);
            const bool is_unsorted = std::find(unsorted.begin(), unsorted.end(), key) != unsorted.end();
            const bool seen = std::any_of(indexed.begin(), indexed.end(),
                                          [&](const OrderKey& ordered) { return ordered.key == key; });
            if (is_unsorted && !seen)
                indexed.push_back({key, index_key.descending ? SortDirection::Desc : SortDirection::Asc});
        }
        const bool same = std::equal(indexed.begin(), indexed.end(), sorted_groups.begin(), sorted_groups.end(),
                                     [](const OrderKey& a, const OrderKey& b) {
                                         return a.key == b.key && a.direction == b.direction;
                                     });
        if (!same) return std::nullopt;
    }
    return sorted_groups;
}

// Event times hardly repeat, and a key never does: sorted up to such a
// column, the rows are in nearly their whole order, and a look-up by it finds
// about one row.
bool tells_rows_apart(std::string_view table, const TableColumn& column) {
    return column.primary_key || (same_sql_name(table, "event_logs") && same_sql_name(column.name, "time_created"));
}

struct ReadPlan {
    std::size_t read_keys = 0;      // order keys the first read follows; 0: the whole order
    std::size_t complete_keys = 0;  // the last read row's ties on this many keys are read too; 0: none
    bool counts_sorted_within = false;  // a count orders the groups that tie on the keys before it
    std::size_t twin_key = kNone;   // in rowid order: the grouped key that finds a read row's twins
    IndexRequest index;
};

std::string plain_name(const TableFacts& facts, const std::string& expression) {
    const TableColumn* column = table_column(facts, expression);
    return column ? column->name : std::string();
}

IndexRequest index_for(const PageShape& shape, const TableFacts& facts, std::size_t read_keys) {
    IndexRequest index;
    const auto add_equal = [&](const std::string& expression) {
        const std::string name = plain_name(facts, expression);
        if (name.empty()) return;
        if (std::none_of(index.equal.begin(), index.equal.end(),
                         [&](const std::string& other) { return same_sql_name(other, name); }))
            index.equal.push_back(name);
    };
    for (std::size_t key = 0; key < shape.grouping.size(); ++key)
        if (is_fixed(shape, key)) add_equal(shape.grouping[key]);
    for (std::size_t column : shape.merged) add_equal(shape.options->columns[column].calcColumn);
    std::sort(index.equal.begin(), index.equal.end(),
              [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); });
    for (std::size_t i = 0; i < read_keys; ++i) {
        const std::string name = plain_name(facts, shape.grouping[shape.order[i].key]);
        const bool is_equal = std::any_of(index.equal.begin(), index.equal.end(),
                                          [&](const std::string& other) { return same_sql_name(other, name); });
        if (!name.empty() && !is_equal)
            index.ordered.emplace_back(name, shape.order[i].direction == SortDirection::Desc);
    }
    return index;
}

// Whether an index with these keys could serve the grouped statement's
// grouping, which would let it order tied groups its own way.
bool could_group_by(const PageShape& shape, const TableFacts& facts, const IndexRequest& index) {
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        if (is_fixed(shape, key)) continue;
        const std::string name = plain_name(facts, shape.grouping[key]);
        const auto named = [&](std::string_view other) { return same_sql_name(other, name); };
        const bool held = std::any_of(index.equal.begin(), index.equal.end(), named) ||
                          std::any_of(index.ordered.begin(), index.ordered.end(),
                                      [&](const IndexColumn& column) { return named(column.name); });
        if (name.empty() || !held) return false;
    }
    return true;
}

// In rowid order the first read needs no ordered key: an index of the fixed
// columns alone keeps each value's rows in rowid order. Each row read is
// then looked up by a grouped column that tells rows apart, through an index
// that leads with it; without one each look-up could read the whole table.
std::optional<ReadPlan> rowid_read_plan(const PageShape& shape, std::string_view table, const TableFacts& facts) {
    ReadPlan plan;
    plan.index = index_for(shape, facts, 0);
    plan.index.then_rowid = true;
    for (std::size_t key = 0; key < shape.grouping.size() && plan.twin_key == kNone; ++key) {
        const TableColumn* column = table_column(facts, shape.grouping[key]);
        if (!column || !tells_rows_apart(table, *column)) continue;
        const bool looked_up = std::any_of(facts.indexes.begin(), facts.indexes.end(), [&](const TableIndex& index) {
            return index.plain && !index.keys.empty() && same_sql_name(index.keys.front().name, column->name);
        });
        if (looked_up) plan.twin_key = key;
    }
    if (plan.twin_key == kNone) return std::nullopt;
    return plan;
}

ReadPlan read_plan(const PageShape& shape, std::string_view table, const TableFacts& facts) {
    ReadPlan plan;
    // The leading order keys an index can keep: plain columns, up to one
    // that tells rows apart. A fixed column keeps its place but needs no key.
    bool any_ordered = false;
    for (std::size_t i = 0; i < shape.order.size(); ++i) {
        const std::size_t key = shape.order[i].key;
        if (is_fixed(shape, key)) continue;
        const TableColumn* column = table_column(facts, shape.grouping[key]);
        if (!column) break;
        plan.read_keys = i + 1;
        any_ordered = true;
        if (tells_rows_apart(table, *column)) break;
    }
    if (!any_ordered) plan.read_keys = 0;
    if (plan.read_keys == shape.order.size()) plan.read_keys = 0;  // the index keeps the whole order

    plan.index = index_for(shape, facts, plan.read_keys == 0 ? shape.order.size() : plan.read_keys);
    if (shape.sorted_keys < shape.order.size() && could_group_by(shape, facts, plan.index)) {
        // Our own index must not become one SQLite groups by: leave the
        // tie-breaking columns out of it.
        plan.read_keys = std::min(plan.read_keys == 0 ? shape.order.size() : plan.read_keys, shape.sorted_keys);
        plan.index = index_for(shape, facts, plan.read_keys);
        if (could_group_by(shape, facts, plan.index)) plan.index = {};
    }

    const bool partial_read = plan.read_keys != 0;
    plan.counts_sorted_within =
        shape.before_first_count != kNone && shape.before_first_count < shape.order.size();
    if (partial_read && plan.counts_sorted_within)
        plan.complete_keys = std::min(plan.read_keys, shape.before_first_count);
    else if (partial_read)
        plan.complete_keys = plan.read_keys;
    else if (plan.counts_sorted_within)
        plan.complete_keys = shape.before_first_count;
    return plan;
}

// Statement text and its positional parameters, written side by side.
struct Sql {
    std::string text;
    std::vector<json> parameters;

    Sql& operator<<(std::string_view part) {
        text += part;
        return *this;
    }
    Sql& bind(json value) {
        text += '?';
        parameters.push_back(std::move(value));
        return *this;
    }
};

// offset + limit, and one more, saturating.
std::uint64_t rows_through_page(const QueryOptions& options) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return options.offset > kMax - options.limit ? kMax : options.offset + options.limit;
}
std::uint64_t rows_through_next_page_row(const QueryOptions& options) {
    const std::uint64_t through = rows_through_page(options);
    return through == std::numeric_limits<std::uint64_t>::max() ? through : through + 1;
}

class StatementWriter {
public:
    StatementWriter(const PageShape& shape, const ReadPlan& plan, std::string_view table)
        : shape_(shape), plan_(plan), table_(table), options_(*shape.options) {}

    TableQueryStatement write() {
        if (shape_.rowid_order) return write_in_rowid_order();
        sql_ << "WITH " << internal_name("read") << " AS MATERIALIZED (";
        write_read();
        sql_ << ")";
        const bool complete = plan_.complete_keys > 0;
        if (complete) {
            sql_ << ", " << internal_name("edge") << " AS MATERIALIZED (SELECT " << key_list(plan_.complete_keys)
                 << " FROM " << internal_name("read") << " ORDER BY " << read_order(true) << " LIMIT 1 OFFSET ";
            sql_.bind(clamp_to_int64(rows_through_page(options_)));
            // The tied rows are found by their keys alone, then looked up by
            // rowid and filtered: given a filter it can use, SQLite would take
            // that filter's index and read every row it picks.
            sql_ << "), " << internal_name("tied") << " AS MATERIALIZED (SELECT rowid AS " << internal_name("row")
                 << " FROM " << table_ << " WHERE ";
            for (std::size_t i = 0; i < plan_.complete_keys; ++i) {
                const std::size_t key = shape_.order[i].key;
                sql_ << "(" << shape_.grouping[key] << ") IS (SELECT " << group_key(key) << " FROM "
                     << internal_name("edge") << ") AND ";
            }
            // Naming a column: a read of the whole table would need the authorizer's leave.
            sql_ << "EXISTS (SELECT " << group_key(shape_.order[0].key) << " FROM " << internal_name("edge") << ")), "
                 << internal_name("rest") << " AS MATERIALIZED (SELECT " << read_items() << " FROM " << table_
                 << " WHERE rowid IN (SELECT " << internal_name("row") << " FROM " << internal_name("tied")
                 << ") AND rowid NOT IN (SELECT " << internal_name("row") << " FROM " << internal_name("read") << ")";
            write_filters(" AND ", nullptr, true);
            sql_ << "), " << internal_name("all") << " AS MATERIALIZED (SELECT * FROM " << internal_name("read")
                 << " UNION ALL SELECT * FROM " << internal_name("rest") << ")";
        }
        const std::string rows = internal_name(complete ? "all" : "read");
        std::vector<std::string> order;
        for (const OrderKey& key : shape_.order)
            order.push_back(group_key(key.key) + " " + std::string(direction(key)));
        // The groups that matter: those of the rows up to the page's end and
        // one more, which lie side by side in the page's order; where a count
        // orders tied groups, also every group of the ties read whole.
        sql_ << " SELECT " << page_columns() << ", (SELECT max(n) FROM (SELECT count(1) AS n FROM ";
        if (complete && !plan_.counts_sorted_within) {
            sql_ << "(SELECT * FROM " << rows << " ORDER BY " << join(order, ", ") << " LIMIT ";
            sql_.bind(clamp_to_int64(rows_through_next_page_row(options_))) << ")";
        } else {
            sql_ << rows;
        }
        sql_ << " GROUP BY " << key_list(shape_.grouping.size(), true) << ")) AS " << quote_name(LARGEST_GROUP_COLUMN)
             << " FROM " << rows << " ORDER BY " << join(order, ", ") << " LIMIT ";
        sql_.bind(clamp_to_int64(options_.limit)) << " OFFSET ";
        sql_.bind(clamp_to_int64(options_.offset));
        return {std::move(sql_.text), std::move(sql_.parameters), {}};
    }

private:
    static std::string_view direction(const OrderKey& key) { return sort_direction_name(key.direction); }

    // The first `offset + limit` rows in rowid order are the page unless one
    // of them has a twin: another row that passes the filters, with the same
    // value in every grouped expression as GROUP BY compares them (IS, in the
    // expression's own collation). Its group may report the twin's rowid,
    // beyond the rows read; every other group's rowid lies beyond them anyway.
    // Only the look-up key is left for SQLite to seek by: it would take a
    // filter's index as readily and read every row the filter picks.
    TableQueryStatement write_in_rowid_order() {
        const std::string read = internal_name("read"), read_row = internal_name("read row");
        sql_ << "WITH " << read << " AS MATERIALIZED (";
        write_read();
        sql_ << ") SELECT " << page_columns() << ", 1 + EXISTS (SELECT 1 FROM " << read << " AS " << read_row
             << " WHERE EXISTS (SELECT 1 FROM " << table_ << " WHERE (" << shape_.grouping[plan_.twin_key] << ") IS "
             << read_row << "." << group_key(plan_.twin_key) << " AND rowid <> " << read_row << "."
             << internal_name("row");
        for (std::size_t key = 0; key < shape_.grouping.size(); ++key)
            if (key != plan_.twin_key)
                sql_ << " AND ((" << shape_.grouping[key] << ") IS " << read_row << "." << group_key(key)
                     << ") IS TRUE";
        write_filters(" AND ", nullptr, true);
        sql_ << ")) AS " << quote_name(LARGEST_GROUP_COLUMN) << " FROM " << read << " ORDER BY " << read_order(true)
             << " LIMIT ";
        sql_.bind(clamp_to_int64(options_.limit)) << " OFFSET ";
        sql_.bind(clamp_to_int64(options_.offset));
        return {std::move(sql_.text), std::move(sql_.parameters), {}};
    }

    std::string page_columns() const {
        std::vector<std::string> columns;
        for (const ColumnSpec& column : options_.columns)
            columns.push_back(quote_name(column.selectAlias) + " AS " + quote_name(column.selectAlias));
        return join(columns, ", ");
    }

    // The rows up to the page's end, and in the page's own order one more,
    // which tells whether the page's last group goes on.
    std::uint64_t rows_read() const {
        return shape_.rowid_order ? rows_through_page(options_) : rows_through_next_page_row(options_);
    }

    // The first read's order: the rowid, the leading keys the index keeps, or all.
    std::string read_order(bool by_name) const {
        if (shape_.rowid_order)
            return (by_name ? internal_name("row") : std::string("rowid")) + " " +
                   std::string(sort_direction_name(*shape_.rowid_order));
        const std::size_t keys = plan_.read_keys == 0 ? shape_.order.size() : plan_.read_keys;
        std::vector<std::string> items;
        for (std::size_t i = 0; i < keys; ++i) {
            const OrderKey& key = shape_.order[i];
            items.push_back((by_name ? group_key(key.key) : shape_.grouping[key.key]) + " " +
                            std::string(direction(key)));
        }
        return join(items, ", ");
    }

    // The grouped keys in order of the first `keys` order keys, or of the
    // grouping list when `all_grouped`.
    std::string key_list(std::size_t keys, bool all_grouped = false) const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < keys; ++i) names.push_back(group_key(all_grouped ? i : shape_.order[i].key));
        return join(names, ", ");
    }

    // Each column as the page shows it (a count as 1), each grouped
    // expression under its key's name, and the row's own id.
    std::string read_items() const {
        std::vector<std::string> items;
        for (const ColumnSpec& column : options_.columns)
            items.push_back((is_row_count(column.calcColumn) ? std::string("1") : column.calcColumn) + " AS " +
                            quote_name(column.selectAlias));
        for (std::size_t key = 0; key < shape_.grouping.size(); ++key)
            items.push_back(shape_.grouping[key] + " AS " + group_key(key));
        items.push_back("rowid AS " + internal_name("row"));
        return join(items, ", ");
    }

    // `lead`, then the query's filters joined by " AND ", each merged column
    // held to the value `choice` picks for it; nothing without filters.
    // `unindexed` writes each as "(...) IS TRUE", which keeps the same rows
    // but is no term SQLite would look up through an index.
    void write_filters(std::string_view lead, const std::vector<std::size_t>* choice, bool unindexed = false) {
        bool any = false;
        for (std::size_t i = 0; i < options_.columns.size(); ++i) {
            const ColumnSpec& column = options_.columns[i];
            if (!column.filters || column.filters->empty()) continue;
            sql_ << (any ? " AND " : lead);
            any = true;
            if (unindexed) sql_ << "(";
            const auto merged = std::find(shape_.merged.begin(), shape_.merged.end(), i);
            if (choice && merged != shape_.merged.end()) {
                const std::size_t value = (*choice)[static_cast<std::size_t>(merged - shape_.merged.begin())];
                sql_ << "(" << column.calcColumn << " = ";
                sql_.bind((*column.filters)[value].value) << ")";
                continue;
            }
            sql_ << "(";
            for (std::size_t f = 0; f < column.filters->size(); ++f) {
                const ColumnFilter& filter = (*column.filters)[f];
                if (f > 0) sql_ << " OR ";
                sql_ << "(" << column.calcColumn << " " << filter_operator_symbol(filter.operator_) << " ";
                sql_.bind(filter.value) << ")";
            }
            sql_ << (unindexed ? ")) IS TRUE" : ")");
        }
    }

    void write_one_read(const std::vector<std::size_t>* choice) {
        sql_ << "SELECT " << read_items() << " FROM " << table_;
        write_filters(" WHERE ", choice);
        sql_ << " ORDER BY " << read_order(false) << " LIMIT ";
        sql_.bind(clamp_to_int64(rows_read()));
    }

    void write_read() {
        if (shape_.merged.empty()) {
            write_one_read(nullptr);
            return;
        }
        // Every combination of the ticked values, the last column's fastest.
        std::vector<std::size_t> choice(shape_.merged.size(), 0);
        while (true) {
            sql_ << "SELECT * FROM (";
            write_one_read(&choice);
            sql_ << ")";
            std::size_t i = choice.size();
            while (i > 0 && ++choice[i - 1] == options_.columns[shape_.merged[i - 1]].filters->size()) {
                choice[i - 1] = 0;
                --i;
            }
            if (i == 0) break;
            sql_ << " UNION ";
        }
        sql_ << " ORDER BY " << read_order(true) << " LIMIT ";
        sql_.bind(clamp_to_int64(rows_read()));
    }

    const PageShape& shape_;
    const ReadPlan& plan_;
    std::string_view table_;
    const QueryOptions& options_;
    Sql sql_;
};

}  // namespace

std::optional<SingleRowGroups> build_single_row_groups(const QueryOptions& options, std::string_view table,
                                                       const TableFacts& facts) {
    std::optional<PageShape> shape = page_shape(options);
    if (!shape) return std::nullopt;
    std::optional<ReadPlan> plan;
    if (shape->rowid_order) {
        plan = rowid_read_plan(*shape, table, facts);
    } else if (const std::optional<std::vector<OrderKey>> tied = tied_group_order(*shape, facts)) {
        shape->order.insert(shape->order.end(), tied->begin(), tied->end());
        plan = read_plan(*shape, table, facts);
    }
    if (!plan) return std::nullopt;
    TableQueryStatement statement = StatementWriter(*shape, *plan, table).write();
    if (!check_statement_length(statement.sql)) return std::nullopt;
    return SingleRowGroups{std::move(statement), plan->index};
}

}  // namespace kestrune
