// The pieces the page plans write their statements from: the first read of
// the rows in the page's order, stopping early through an index; the rows
// that tie with its last one; the look-up of a row's twins; and the page's
// columns and order over groups read so.
//
// Every statement gives each grouped expression once, under its key's name
// ("kestrune group key N"), beside the row's own id ("kestrune row"), so a
// stored value travels through a statement as the grouped statement carries
// it: no row of ours is larger than the grouped statement's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/indexes/index_request.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/page_query/page_shape.hpp"
#include "database/page_query/table_query_statement.hpp"

namespace kestrune {

// The statements' own names begin with this; no page alias may.
inline constexpr std::string_view kInternalNames = "kestrune ";

// "kestrune {name}", quoted.
std::string internal_name(std::string_view name);

// offset + limit, saturating.
std::uint64_t rows_through_page(const QueryOptions& options);

// How the first read goes.
struct ReadPlan {
    // The leading order keys the read follows (all of them, or up to a
    // column that tells rows apart): an index keeps them in order, so the
    // read stops after the rows it needs.
    std::size_t read_keys = 0;
    // The last row read has its ties on this many order keys read too, so
    // that every group it began is whole; 0: none.
    std::size_t complete_keys = 0;
    IndexRequest index;  // what lets the read stop early
};

// `whole_groups`: the rows read may hold several rows of a group, so a read
// in the page's whole order still completes its last row's group.
ReadPlan read_plan(const PageShape& shape, std::string_view table, const TableFacts& facts, bool whole_groups);

// The index of the fixed columns alone, whose entries for one value are in
// rowid order.
IndexRequest rowid_read_index(const PageShape& shape, const TableFacts& facts);

// Statement text and its positional parameters, written side by side.
struct Sql {
    std::string text;
    std::vector<nlohmann::json> parameters;

    Sql& operator<<(std::string_view part) {
        text += part;
        return *this;
    }
    Sql& bind(nlohmann::json value) {
        text += '?';
        parameters.push_back(std::move(value));
        return *this;
    }
};

class PageSql {
public:
    PageSql(const PageShape& shape, const ReadPlan& plan, std::string_view table);

    Sql& sql() { return sql_; }
    TableQueryStatement statement() &&;

    // `"kestrune read" AS MATERIALIZED (...)`: the rows that pass the filters
    // and `condition` (a term about the table's row; none when empty), in the
    // read's order, at most `rows` of them.
    void write_read(std::int64_t rows, std::string_view condition = {});

    // The CTEs that read the last read row's ties (", " first; none when the
    // plan completes none), with the same condition. Returns the name of the
    // rows read in all.
    std::string write_completion(std::int64_t rows, std::string_view condition = {});

    // Each grouped expression under its key's name, then the rowid as "kestrune row".
    std::string read_items() const;
    // The keys' names, in grouping order.
    std::string key_names() const;
    // The page's columns over groups with the keys' names, "kestrune row" and "kestrune count".
    std::string page_columns() const;
    // " ORDER BY" the groups' order over the same names: the order keys, the
    // count at its place; nothing when no key orders them.
    void write_group_order();
    // " LIMIT ? OFFSET ?" with the page's limit and offset.
    void write_page_limit();

    // The terms that find the rows of `row`'s group other than itself: the
    // twin key looked up, every other grouped expression compared with IS in
    // its own collation, as GROUP BY compares them, and the filters. `row`
    // names a source with the keys' names and "kestrune row".
    void write_twins_of(std::size_t twin_key, std::string_view row);

    // `lead`, then the query's filters joined by " AND "; nothing without
    // filters. `unindexed` writes each as "(...) IS TRUE", which keeps the
    // same rows but is no term SQLite would look up through an index.
    void write_filters(std::string_view lead, bool unindexed = false);

private:
    void write_filters(std::string_view lead, const std::vector<std::size_t>* choice, bool unindexed);
    void write_one_read(const std::vector<std::size_t>* choice, std::int64_t rows, std::string_view condition);
    std::string read_order(bool by_name) const;
    std::string key_list(std::size_t keys) const;
    std::size_t read_keys() const;

    const PageShape& shape_;
    const ReadPlan& plan_;
    std::string_view table_;
    const QueryOptions& options_;
    Sql sql_;
};

// The key's name, "kestrune group key {key + 1}", quoted.
std::string group_key(std::size_t key);

}  // namespace kestrune
