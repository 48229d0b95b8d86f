// The data view's requests over the event table, built as the pages build
// them: the event table's configuration as the pages keep it (every field of
// every column, as the built-in default has it), the popup's edits of it, and
// the three requests made from it: the grid's page, a column's value list and
// a chart's counts. A request is the JSON value that get_table_data receives
// under "options", and becomes a query through the command's own decoder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "database/page_query/query_options.hpp"

namespace kestrune::bench {

// The event table's configuration as the pages' built-in default has it.
nlohmann::json default_event_table();

// The column with that alias, as the configuration holds it.
const nlohmann::json& column_of(const nlohmann::json& table, std::string_view alias);

// The popup's edits; each names the column by its alias.
// A ticked value: the filter {operator "=", value} added to the column.
void tick_value(nlohmann::json& table, std::string_view alias, const nlohmann::json& value);
// "ASC" or "DESC"; none removes the column's sort (the popup's "CLEAR").
void set_sort(nlohmann::json& table, std::string_view alias, std::optional<std::string> direction);
// The column at `from` taken out and put back at `to`, as "LEFT" and "RIGHT" do one place at a time.
void move_column(nlohmann::json& table, std::size_t from, std::size_t to);
// The same edit through the filter editor of the engine's query options:
// any operator the engine takes, which the popup itself never adds.
void add_filter(nlohmann::json& table, std::string_view alias, std::string_view op, const nlohmann::json& value);

// The grid's page: every column with its filters and sort, the table's limit.
nlohmann::json grid_request(const nlohmann::json& table);
// A column's value list: the column alone, unfiltered, ascending when unsorted.
nlohmann::json value_list_request(const nlohmann::json& table, std::string_view alias);
// A chart's counts: its x and y columns, and with the filters every filtered
// column as well, so that the chart follows the grid.
nlohmann::json chart_request(const nlohmann::json& table, std::string_view chart_key, bool include_filters);

// The request as get_table_data decodes it; ends the process when it does not decode.
QueryOptions decode_request(const nlohmann::json& request);

}  // namespace kestrune::bench
