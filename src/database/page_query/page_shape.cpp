#include "database/page_query/page_shape.hpp"

#include <algorithm>

#include "database/page_query/page_sql.hpp"
#include "database/page_query/statement_text.hpp"

namespace kestrune {
namespace {

// How a column's filters narrow the rows.
enum class FilterKind {
    None,
    OneValue,       // one "=": the column holds that value in every row read
    SeveralValues,  // only "=", two or more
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

}  // namespace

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
        if (is_plain_rowid(expression)) {
            has_rowid = true;
        } else if (!grouped && !count) {
            return std::nullopt;  // another aggregate, or an expression of the rowid
        }
        // A filter on a count fails in the grouped statement, and must go on failing.
        if (count && filters != FilterKind::None) return std::nullopt;

        std::size_t key = kNoPlace;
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
            if (shape.count_place == kNoPlace) {
                shape.count_place = shape.order.size();
                shape.count_direction = *column.orderBy;
            }
        } else if (std::none_of(shape.order.begin(), shape.order.end(),
                                [&](const OrderKey& ordered) { return ordered.key == key; })) {
            shape.order.push_back({key, *column.orderBy});
        }
    }
    if (!has_rowid || shape.grouping.empty() || !shows_newest_rowid(options, true)) return std::nullopt;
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

// Without an index to group by, SQLite sorts the groups by the grouping list,
// each term in the direction of the sort item at its position when both lists
// are equally long, else ascending. With one, it reads the index forwards, so
// tied groups follow the index's keys. An index may serve when its keys hold
// every grouped column that no filter fixes; a unique key among the grouped
// columns lets SQLite group by it alone. Where these could differ there is no
// one order.
bool order_tied_groups(PageShape& shape, const TableFacts& facts) {
    std::vector<std::size_t> unsorted;
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        const bool sorted = std::any_of(shape.order.begin(), shape.order.end(),
                                        [&](const OrderKey& ordered) { return ordered.key == key; });
        if (!sorted && !shape.is_fixed(key)) unsorted.push_back(key);
    }
    if (unsorted.empty()) return true;

    std::vector<const TableColumn*> columns;
    for (const std::string& expression : shape.grouping) {
        const TableColumn* column = table_column(facts, expression);
        if (!column || column->primary_key) return false;
        for (const TableColumn* other : columns)
            if (other == column) return false;
        columns.push_back(column);
    }
    const bool by_position = shape.grouping.size() == shape.sort_directions.size();
    std::vector<OrderKey> sorted_groups;
    for (std::size_t key : unsorted)
        sorted_groups.push_back({key, by_position ? shape.sort_directions[key] : SortDirection::Asc});

    const auto key_of = [&](const IndexColumn& index_key) -> std::size_t {
        for (std::size_t key = 0; key < columns.size(); ++key)
            if (same_sql_name(columns[key]->name, index_key.name)) return key;
        return kNoPlace;
    };
    for (const TableIndex& index : facts.indexes) {
        const bool all_grouped = std::all_of(index.keys.begin(), index.keys.end(),
                                             [&](const IndexColumn& key) { return key_of(key) != kNoPlace; });
        if (index.unique && all_grouped) return false;
        const auto holds = [&](std::size_t key) {
            return std::any_of(index.keys.begin(), index.keys.end(),
                               [&](const IndexColumn& index_key) { return key_of(index_key) == key; });
        };
        bool may_group = true;
        for (std::size_t key = 0; key < columns.size(); ++key)
            if (!shape.is_fixed(key) && !holds(key)) may_group = false;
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
        if (!same) return false;
    }
    shape.order.insert(shape.order.end(), sorted_groups.begin(), sorted_groups.end());
    return true;
}

const TableColumn* table_column(const TableFacts& facts, std::string_view expression) {
    constexpr std::string_view kBlanks = " \t\n\r";
    const auto first = expression.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return nullptr;
    const std::string_view name = expression.substr(first, expression.find_last_not_of(kBlanks) - first + 1);
    const auto found = std::find_if(facts.columns.begin(), facts.columns.end(),
                                    [&](const TableColumn& column) { return same_sql_name(column.name, name); });
    return found == facts.columns.end() ? nullptr : &*found;
}

bool tells_rows_apart(std::string_view table, const TableColumn& column) {
    return column.primary_key || (same_sql_name(table, "event_logs") && same_sql_name(column.name, "time_created"));
}

std::optional<std::size_t> twin_key(const PageShape& shape, std::string_view table, const TableFacts& facts) {
    for (std::size_t key = 0; key < shape.grouping.size(); ++key) {
        const TableColumn* column = table_column(facts, shape.grouping[key]);
        if (!column || !tells_rows_apart(table, *column)) continue;
        const bool looked_up = std::any_of(facts.indexes.begin(), facts.indexes.end(), [&](const TableIndex& index) {
            return index.plain && !index.keys.empty() && same_sql_name(index.keys.front().name, column->name);
        });
        if (looked_up) return key;
    }
    return std::nullopt;
}

}  // namespace kestrune
