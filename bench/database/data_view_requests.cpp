/*
 * Builds and edits the JSON that the data view's requests are made from. One table configuration
 * is the shared state: default_event_table makes it, the edit functions change it in place, and
 * the request functions copy from it without changing it, so an edit must come before the request
 * it should affect. An unknown alias or chart key ends the process. decode_request turns a
 * finished request into the engine's options.
 */
#include "data_view_requests.hpp"

#include <algorithm>
#include <utility>

#include "bench_run.hpp"

namespace kestrune::bench {
namespace {

using nlohmann::json;

// A column without a sort carries orderBy as an explicit null, not as a missing key. The filters
// start as an empty array, which chart_request tests for emptiness.
json column(std::string_view key, std::string_view calc, std::string_view alias, int ordinal, std::string_view cast,
            std::optional<std::string_view> order, int width) {
    return {{"key", key},         {"ordinal", ordinal}, {"calcColumn", calc},
            {"selectAlias", alias}, {"castType", cast},   {"filters", json::array()},
            {"limit", 25},          {"offset", 0},        {"orderBy", order ? json(*order) : json(nullptr)},
            {"remWidth", width},    {"showColumn", true}};
}

json chart(std::string_view key, std::string_view title, std::string_view x_column) {
    return {{"chartKey", key}, {"title", title},        {"chartType", "bar"}, {"xColumn", x_column},
            {"yColumn", "rowcount"}, {"legendColumn", nullptr}, {"limit", 25},      {"offset", 0}};
}

// `Table` is json or const json.
template <class Table>
auto& column_named(Table& table, std::string_view alias) {
    // A const table yields a const column, as column_of needs; a mutable one yields a reference
    // into the table, through which the edits write. The first match wins.
    for (auto& column : table["columns"])
        if (column["selectAlias"] == alias) return column;
    die("the event table has no column " + std::string(alias));
}

// The first column a chart's name means: by expression, alias or key.
const json* matching_column(const json& table, const json& name) {
    // Charts mix two kinds of name: "Event Level" equals an alias, while "rowcount" equals neither
    // count(1) nor RowCount, as case counts, and is found by key.
    for (const json& column : table["columns"])
        if (column["calcColumn"] == name || column["selectAlias"] == name || column["key"] == name) return &column;
    return nullptr;
}

}  // namespace

json default_event_table() {
    return {{"tableName", "EVENT_LOGS"},
            {"displayName", "Events"},
            {"limit", 25},
            {"offset", 0},
            {"columns",
             {column("rowid", "rowid", "Rowid", 0, "INTEGER", std::nullopt, 5),
              column("time_created", "time_created", "Time Created", 1, "DATE", "DESC", 10),
              column("provider_name", "provider_name", "Provider Name", 2, "TEXT", "ASC", 18),
              column("log_name", "log_name", "Log Name", 3, "TEXT", "ASC", 21),
              column("level_display_name", "level_display_name", "Event Level", 4, "TEXT", "ASC", 5),
              column("event_id", "event_id", "Event ID", 5, "INTEGER", "ASC", 5),
              column("message", "message", "Message", 6, "TEXT", "ASC", 25),
              column("rowcount", "count(1)", "RowCount", 7, "INTEGER", "DESC", 5)}},
            {"charts",
             {chart("events_by_level", "Events by Event Level", "Event Level"),
              chart("events_by_provider", "Events by Provider", "Provider Name"),
              chart("events_by_log_name", "Events by Log Name", "Log Name")}}};
}

const json& column_of(const json& table, std::string_view alias) { return column_named(table, alias); }

void add_filter(json& table, std::string_view alias, std::string_view op, const json& value) {
    column_named(table, alias)["filters"].push_back({{"operator", op}, {"value", value}});
}

void tick_value(json& table, std::string_view alias, const json& value) { add_filter(table, alias, "=", value); }

void set_sort(json& table, std::string_view alias, std::optional<std::string> direction) {
    json& column = column_named(table, alias);
    // Clearing removes the key altogether, whereas the default Rowid column holds null;
    // value_list_request takes both as unsorted.
    if (direction)
        column["orderBy"] = *direction;
    else
        column.erase("orderBy");
}

void move_column(json& table, std::size_t from, std::size_t to) {
    json& columns = table["columns"];
    if (from >= columns.size() || to > columns.size()) die("a move outside the event table's columns");
    json moved = std::move(columns[from]);
    // `to` counts positions after the removal: with columns A B C D, a move from 0 to 2 leaves B C
    // D, then inserts A before D, giving B C A D.
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(from));
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

json grid_request(const json& table) {
    return {{"table", table["tableName"]}, {"columns", table["columns"]}, {"limit", table["limit"]},
            {"offset", table["offset"]}};
}

json value_list_request(const json& table, std::string_view alias) {
    // Works on a copy, so the emptied filters and the added sort stay out of the table. The
    // request's limit is this column's own, not the table's.
    json sent = column_named(table, alias);
    sent["filters"] = json::array();
    if (!sent.contains("orderBy") || sent["orderBy"].is_null()) sent["orderBy"] = "ASC";
    return {{"table", table["tableName"]}, {"columns", json::array({sent})}, {"limit", sent["limit"]}, {"offset", 0}};
}

json chart_request(const json& table, std::string_view chart_key, bool include_filters) {
    const auto& charts = table["charts"];
    const auto chart = std::find_if(charts.begin(), charts.end(), [&](const json& c) { return c["chartKey"] == chart_key; });
    if (chart == charts.end()) die("the event table has no chart " + std::string(chart_key));
    std::vector<json> names = {(*chart)["xColumn"], (*chart)["yColumn"]};
    if (!(*chart)["legendColumn"].is_null()) names.push_back((*chart)["legendColumn"]);
    // Filtered columns join so that their conditions reach the query; the search keeps a filtered
    // x column from being added twice. For events_by_level with a filter on Log Name, the names
    // are Event Level, rowcount and Log Name; without include_filters, only the first two.
    if (include_filters)
        for (const json& column : table["columns"])
            if (!column["filters"].empty() && std::find(names.begin(), names.end(), column["selectAlias"]) == names.end())
                names.push_back(column["selectAlias"]);
    json sent = json::array();
    for (const json& name : names) {
        const json* column = matching_column(table, name);
        // A name that fits no column is left out without an error.
        if (!column) continue;
        json copy = *column;
        if (!include_filters) copy["filters"] = json::array();
        copy["limit"] = (*chart)["limit"];
        copy["offset"] = (*chart)["offset"];
        sent.push_back(std::move(copy));
    }
    return {{"table", table["tableName"]}, {"columns", sent}, {"limit", (*chart)["limit"]}, {"offset", (*chart)["offset"]}};
}

QueryOptions decode_request(const json& request) {
    Decoded<QueryOptions> options = decode_query_options_arg(request);
    if (!options) die("a request the command would refuse: " + options.error());
    return std::move(*options);
}

}  // namespace kestrune::bench
